// A program whose main program and one function are too large for one translation unit:
// their pieces must keep Goto, Gosub, Exit, Data and Restore, locals, a string Select and
// the line of a runtime error as one unit would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

// Builds the program line by line, remembering the line of the statement that fails.
struct SplitProgram {
    std::vector<std::string> lines;
    int errorLine = 0;

    void add(const std::string& text) { lines.push_back(text); }
    // Statements enough to fill more than one piece.
    void filler(const std::string& statement, int count) {
        for (int i = 0; i < count; ++i) add(statement);
    }

    SplitProgram() {
        add("Global total");
        add("Restore numbers");
        add("Gosub far");  // to the main program's last piece and back
        add("DebugLog \"after gosub \" + total");
        add("round = 0");
        add(".again");
        add("round = round + 1");
        filler("total = total + 1", 2200);
        add("If round < 2 Then Goto again");  // back across pieces
        add("DebugLog \"rounds \" + round + \" total \" + total");
        add("Read a, b$");
        add("DebugLog \"read \" + a + \" \" + b");
        add("DebugLog \"work \" + work(5)");
        add("pick$ = \"c\" + 1500");
        add("Select pick");  // a string Select larger than a piece
        for (int k = 0; k < 2100; ++k) add("  Case \"c" + std::to_string(k) + "\" : chosen = chosen + " + std::to_string(k));
        add("  Default : chosen = -1");
        add("End Select");
        add("DebugLog \"chosen \" + chosen");
        add("Restore more");
        add("Read c");
        add("DebugLog \"restored \" + c");
        add("zero = 0");
        add("DebugLog 10 / zero");
        errorLine = int(lines.size());
        add("DebugLog \"not reached\"");
        add("End");
        add(".far");
        add("total = total + 100");
        add("Return");
        add(".numbers");
        add("Data 7, \"seven\"");
        add(".more");
        add("Data 42");
        add("Function work$(n)");
        add("  Local text$ = \"w\", steps = 0");
        add("  While True");  // a loop larger than a piece, left by Exit
        add("    steps = steps + 1");
        add("    If steps = 3 Then Exit");
        add("    text = text + steps");
        filler("    n = n + 1", 2100);
        add("  Wend");
        add("  If n > 0 Then Goto finish");
        filler("  n = n + 1000", 2100);
        add(".finish");
        add("  Return text + \":\" + n");
        add("End Function");
    }
};

class SplitPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tarsk-split-test-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::ofstream out(folder_ / "split.tb");
        for (const std::string& line : program_.lines) out << line << "\n";
    }
    void TearDown() override { fs::remove_all(folder_); }

    ProcessResult run(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {binaryFolder() + "tarsk", "run"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back((folder_ / "split.tb").string());
        return runProcess(argv, {"TARSK_CACHE=" + (folder_ / "cache").string()});
    }

    size_t compiledUnits() {
        size_t objects = 0;
        for (const auto& entry : fs::directory_iterator(folder_ / "cache" / "objects")) objects += entry.path().extension() == ".o";
        return objects;
    }

    SplitProgram program_;
    fs::path folder_;
};

TEST_F(SplitPrograms, RunAsOneUnitWould) {
    ProcessResult debug = run({"--debug"});
    EXPECT_EQ(debug.out,
              "after gosub 100\n"
              "rounds 2 total 4500\n"
              "read 7 seven\n"
              "work w12:4205\n"
              "chosen 1500\n"
              "restored 42\n")
        << debug.err;
    std::string place = "split.tb:" + std::to_string(program_.errorLine) + ": Integer divide by zero\n";
    EXPECT_TRUE(debug.err.ends_with(place)) << debug.err;
    // The program unit, the main program's pieces, the function's unit and its pieces.
    EXPECT_GE(compiledUnits(), 6u);

    // Without the debug hooks the place comes from the pieces' line tables.
    ProcessResult release = run({});
    EXPECT_TRUE(release.err.ends_with(place)) << release.err;
}

}  // namespace
}  // namespace tarsk::test
