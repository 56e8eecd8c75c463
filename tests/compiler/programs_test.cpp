// Basic programs compiled and run under `tarsk run --debug`, against their expected
// DebugLog output (programs/NAME.out) and runtime error.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/process.h"

namespace tarsk::test {
namespace {

// Runs the tarsk tool as a child process on each program in the test-programs folder, with its
// cache set through TARSK_CACHE. It checks standard output against the program's .out file and the
// end of standard error against the expected runtime error. A second suite reruns only the failing
// programs without --debug, checking that the message starts with "Error!: " and names the
// program's path. The remaining tests cover vector bounds in release runs, console input, errors
// written to a terminal, usage text and compile errors.
struct ProgramCase {
    const char* name;
    const char* error;  // expected end of standard error, "" for a clean end
    const char* releaseError = nullptr;  // the same without --debug, where it differs
};

// Reads the whole file; a file that cannot be opened yields empty text, so the comparison fails
// rather than the read.
std::string readExpected(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds 'tarsk run [options] path'. Options default to --debug, and passing {} gives a release
// run. TARSK_TEST_CACHE must be a string literal, since it is joined to the prefix at compile
// time.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& options = {"--debug"}) {
    std::vector<std::string> argv = {binaryFolder() + "tarsk", "run"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(std::string(TARSK_TEST_PROGRAMS) + "/" + program);
    return runProcess(argv, {"TARSK_CACHE=" TARSK_TEST_CACHE});
}

class Programs : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programs, PrintExpectedOutput) {
    const ProgramCase& c = GetParam();
    ProcessResult result = runProgram(std::string(c.name) + ".tb");
    EXPECT_EQ(result.out, readExpected(std::string(TARSK_TEST_PROGRAMS) + "/" + c.name + ".out")) << result.err;
    // A non-empty error marks a program that must end with status 1.
    if (*c.error) {
        EXPECT_EQ(result.status, 1);
        std::string expected = std::string(c.error) + "\n";
        // Guards the substr below, where a shorter err would make the unsigned subtraction wrap
        // around.
        ASSERT_GE(result.err.size(), expected.size()) << result.err;
        // Only the tail is compared, so any text before the error message is not checked.
        EXPECT_EQ(result.err.substr(result.err.size() - expected.size()), expected);
    } else {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
}

// Only null_object differs between modes: with --debug it reports a missing object, and without it
// a memory access violation.
const ProgramCase kPrograms[] = {
    {"control_flow", ""},
    {"functions", ""},
    {"include_main", ""},
    {"divide_by_zero", "divide_by_zero.tb:3: Integer divide by zero"},
    {"arithmetic", ""},
    {"strings", ""},
    {"literals", ""},
    {"objects", ""},
    {"arrays", "arrays.tb:44: Array index out of bounds"},
    {"data", "data.tb:19: Out of data"},
    {"null_object", "null_object.tb:8: Object does not exist", "null_object.tb:8: Memory access violation"},
    {"userlib", "userlib.tb:5: User lib function not found"},
    {"command_names", ""},
    {"console", ""},
    // Every expression of a statement reports that statement's line.
    {"while_error", "while_error.tb:3: Integer divide by zero"},
    {"elseif_error", "elseif_error.tb:7: Integer divide by zero"},
    {"case_error", "case_error.tb:6: Integer divide by zero"},
    {"stack_overflow", "Stack overflow!"},
    {"tail_recursion", "Stack overflow!"},
};
// Tests are named after their programs, so each name must stay a valid test identifier.
INSTANTIATE_TEST_SUITE_P(Basic, Programs, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

// Without --debug the "Error!" box (standard error without a display) names the place too.
class ErrorPlaces : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ErrorPlaces, AreNamedInReleaseBuilds) {
    const ProgramCase& c = GetParam();
    ProcessResult result = runProgram(std::string(c.name) + ".tb", {});
    // releaseError, when set, replaces error for this run.
    std::string expected = std::string(c.releaseError ? c.releaseError : c.error) + "\n";
    ASSERT_GE(result.err.size(), expected.size()) << result.err;
    EXPECT_EQ(result.err.substr(0, 8), "Error!: ") << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - expected.size()), expected);
    // The place must include the program's path, ending in '/NAME.tb:'.
    EXPECT_NE(result.err.find(std::string("/") + c.name + ".tb:"), std::string::npos) << result.err;
}

// Keeps only the programs with an expected error; the list is built once, when the suite is
// registered.
std::vector<ProgramCase> failingPrograms() {
    std::vector<ProgramCase> failing;
    for (const ProgramCase& c : kPrograms)
        if (*c.error) failing.push_back(c);
    return failing;
}
INSTANTIATE_TEST_SUITE_P(Basic, ErrorPlaces, ::testing::ValuesIn(failingPrograms()),
                         [](const auto& info) { return std::string(info.param.name); });

// Even without --debug, an out-of-range vector index must be caught and reported.
TEST(Compiler, ChecksVectorBoundsInReleaseBuilds) {
    ProcessResult result = runProgram("vector_bounds.tb", {});
    EXPECT_NE(result.err.find("Tarsk array index out of bounds"), std::string::npos) << result.err;
}

TEST(Console, InputReadsStandardInputWithoutADisplay) {
    // The first input line ends in CR LF, and the expected 'Hello Ann' shows the CR does not
    // become part of the name.
    std::string command = "printf 'Ann\\r\\nBob\\n' | '" + binaryFolder() + "tarsk' run '" + TARSK_TEST_PROGRAMS + "/console_input.tb'";
    ProcessResult result = runProcess({"/bin/sh", "-c", command}, {"TARSK_CACHE=" TARSK_TEST_CACHE});
    EXPECT_EQ(result.out, "Name? Hello Ann\n") << result.err;
    EXPECT_EQ(result.status, 0);
}

// Started from a terminal, a program whose error goes to a box also writes it there (the
// display named here does not exist, so the box falls back to standard error as well).
TEST(Compiler, WritesRuntimeErrorsToTheTerminalItWasStartedFrom) {
    std::string command = "'" + binaryFolder() + "tarsk' run '" + TARSK_TEST_PROGRAMS + "/divide_by_zero.tb'";
    // script -qec runs the command in a pseudo-terminal and copies its terminal output to our
    // standard output, sending the log to /dev/null, so result.out holds what the terminal showed.
    ProcessResult result = runProcess({"/usr/bin/script", "-qec", command, "/dev/null"}, {"TARSK_CACHE=" TARSK_TEST_CACHE, "DISPLAY=:7391"});
    EXPECT_NE(result.out.find("Runtime error: " TARSK_TEST_PROGRAMS "/divide_by_zero.tb:3: Integer divide by zero"), std::string::npos)
        << result.out;
}

TEST(Tool, PrintsUsageOnRequestAndNamesAnUnreadableProgram) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"run", "--help"}, {"compile", "-h"}}) {
        args.insert(args.begin(), binaryFolder() + "tarsk");
        ProcessResult help = runProcess(args);
        EXPECT_EQ(help.status, 0) << args[1];
        // rfind at position 0 checks that the output starts with the usage line.
        EXPECT_EQ(help.out.rfind("usage: tarsk", 0), 0u) << help.out;
    }
    ProcessResult missing = runProcess({binaryFolder() + "tarsk", "run", "nofile.tb"});
    EXPECT_EQ(missing.status, 1);
    // The whole message must match, including the system's error text.
    EXPECT_EQ(missing.err, "tarsk: cannot read nofile.tb: No such file or directory\n");
}

TEST(Compiler, ReportsCompileErrorsWithPositionAndFails) {
    ProcessResult result = runProgram("../compile_error.tb");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("compile_error.tb:2:7: error: expected ')', found end of line"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tarsk::test
