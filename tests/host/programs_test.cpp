// Module images compiled from C, converted by `tarsk image` and run by `tarsk run`.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/process.h"

using tarsk::test::binaryFolder;
using tarsk::test::runProcess;

namespace {

// Images live in the folder named by TARSK_TEST_IMAGES, with the extension .tbm added; for example
// "timers" becomes "<images>/timers.tbm".
std::string image(const std::string& name) { return std::string(TARSK_TEST_IMAGES) + "/" + name + ".tbm"; }

// Builds "tarsk run [--debug] <image> <args...>", so the module's own arguments always follow the
// image path. Debug is the default because debug runs report errors on standard error with status
// 1, where the plain runs below show an "Error!" box and exit with 0.
tarsk::test::ProcessResult run(const std::string& name, std::vector<std::string> args = {}, bool debug = true) {
    std::vector<std::string> argv{binaryFolder() + "tarsk", "run"};
    if (debug) argv.push_back("--debug");
    argv.push_back(image(name));
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv);
}

TEST(Programs, SystemCommandsAndProperties) {
    // The two arguments come back in the "args=" line, and the module ends with no strings,
    // objects or unreleased objects left in use.
    auto r = run("system_commands", {"first", "second"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "args=[first second]\n"
              "env=forty two\n"
              "removed=\n"
              "cpu=Intel\n"
              "same appdir=1\n"
              "unknown=\n"
              "tempdir=/tmp/\n"
              "os named=1\n"
              "clock runs=1\n"
              "Active strings :0\n"
              "Active objects :0\n"
              "Unreleased objs:0\n");
}

TEST(Programs, RuntimeErrorShowsItsFirst255Characters) {
    std::string expected;
    // The expected text repeats a to z until it is 255 characters long (9 full alphabets and 21
    // more letters), so any cut after the 255th character shows up as a mismatch.
    for (int i = 0; i < 255; ++i) expected += char('a' + i % 26);
    auto debug = run("long_runtime_error");
    EXPECT_EQ(debug.out, "before\n");
    EXPECT_EQ(debug.err, "Runtime error: " + expected + "\n");
    EXPECT_EQ(debug.status, 1);
    // The default monitor's "Error!" box goes to standard error without a display; exit status 0.
    auto plain = run("long_runtime_error", {}, false);
    EXPECT_EQ(plain.err, "Error!: " + expected + "\n");
    EXPECT_EQ(plain.status, 0);
}

TEST(Programs, EndFromDeepInsideEndsSilently) {
    // Ending from deep inside the module prints nothing on standard error, and the exit status
    // stays 0.
    auto r = run("end_deep");
    EXPECT_EQ(r.out, "descending\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Programs, ProcessorFaultsBecomeRuntimeErrors) {
    // Each kind picks one branch of processor_faults.c: 0 reaches "no fault", 1 writes through a
    // null pointer, 2 divides by a volatile zero and 3 recurses with 256-byte frames until the
    // stack runs out.
    const std::pair<const char*, const char*> cases[] = {
        {"0", nullptr},
        {"1", "Memory access violation"},
        {"2", "Integer divide by zero"},
        {"3", "Stack overflow!"},
    };
    // The kind is passed as the module's command line, which the module turns into an integer.
    for (auto [kind, message] : cases) {
        auto r = run("processor_faults", {kind});
        if (!message) {
            EXPECT_EQ(r.out, "faulting\nno fault\n");
            EXPECT_EQ(r.status, 0);
            continue;
        }
        // Only "faulting" may reach standard output, so the fault must stop the module before the
        // "no fault" line.
        EXPECT_EQ(r.out, "faulting\n") << kind;
        EXPECT_EQ(r.err, std::string("Runtime error: ") + message + "\n") << kind;
        EXPECT_EQ(r.status, 1) << kind;
    }
}

TEST(Programs, FaultWithoutUnwindTablesEndsWithAMessage) {
    // Kind 4 loads from address zero inside assembly that has no unwind tables. The message is
    // therefore "Fatal error" and not the usual "Runtime error".
    auto r = run("processor_faults", {"4"});
    EXPECT_EQ(r.err, "Fatal error: Memory access violation\n");
    EXPECT_EQ(r.status, 1);
    // An error already shown that then cannot unwind is not shown a second time.
    auto shown = run("processor_faults", {"5"});
    EXPECT_EQ(shown.err, "Runtime error: stopped below bare code\n");
    EXPECT_EQ(shown.status, 1);
}

TEST(Programs, MissingSymbolIsFatalWithStatusZeroOrOneInADebugRun) {
    // Without --debug a missing symbol gives a plain message and status 0, while a debug run gives
    // the "Runtime error:" prefix and status 1.
    auto plain = run("missing_symbol", {}, false);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "Can't find symbol: _fnosuchcommand\n");
    EXPECT_EQ(plain.status, 0);
    auto debug = run("missing_symbol");
    EXPECT_EQ(debug.err, "Runtime error: Can't find symbol: _fnosuchcommand\n");
    EXPECT_EQ(debug.status, 1);
}

TEST(Programs, ModuleSymbolWinsOverRuntimeCommand) {
    auto r = run("module_symbol_wins");
    EXPECT_EQ(r.out, "commandline=module's own\n");
}

TEST(Programs, TimersCountTicksBetweenWaits) {
    // The timer checks happen in the module, which prints 1 for each bound it meets. Any 0 in the
    // output means a count was outside its bounds.
    auto r = run("timers");
    EXPECT_EQ(r.out, "first wait at least 1=1\nafter 110 ms at least 4 and no more than the periods passed=1\n"
                     "next at least 1 and no more than the periods passed=1\ndone\n") << r.err;
}

TEST(Programs, AnErrorUnwindingThroughDamagedUnwindTablesEndsWithStatusOne) {
    // The whole image is read as bytes so that one byte of its unwind tables can be changed in a
    // copy.
    std::ifstream in(image("long_runtime_error"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The tables' first entry: length, id 0, version 1, "zR", three alignment and register
    // bytes, the augmentation's length and encoding, then its first instruction.
    size_t entry = bytes.find(std::string("\0\0\0\0\1zR\0", 8));
    ASSERT_NE(entry, std::string::npos);
    // Flipping bit 0x40 of that first instruction damages the tables, but the image still loads.
    bytes[entry + 13] ^= 0x40;
    std::string damaged = std::string(TARSK_TEST_IMAGES) + "/damaged_tables.tbm";
    std::ofstream(damaged, std::ios::binary) << bytes;
    // This is run directly and not through run(), because the damaged copy is not named after a
    // module.
    auto r = runProcess({binaryFolder() + "tarsk", "run", "--debug", damaged});
    EXPECT_EQ(r.status, 1) << r.err;
    // The error text must start standard error (rfind from position 0), and no second "rror" may
    // come after the first 20 characters. So both "Runtime error" and "Fatal error" count as a
    // repeat.
    EXPECT_EQ(r.err.rfind("Runtime error: abcdefghij", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("rror", 20), std::string::npos) << "shown once: " << r.err;
}

TEST(Programs, DamagedImageIsRefused) {
    std::ifstream in(image("system_commands"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string damaged = std::string(TARSK_TEST_IMAGES) + "/damaged.tbm";
    // Dropping the last three bytes makes the image incomplete. A plain run refuses it with status
    // 255.
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() - 3);
    auto r = runProcess({binaryFolder() + "tarsk", "run", damaged});
    EXPECT_EQ(r.err, "Unable to run Tarsk Basic module\n");
    EXPECT_EQ(r.status, 255);
    // A debug run never waits on a box: standard error and status 1, as for runtime errors.
    auto debug = runProcess({binaryFolder() + "tarsk", "run", "--debug", damaged});
    EXPECT_EQ(debug.err, "Runtime error: Unable to run Tarsk Basic module\n");
    EXPECT_EQ(debug.status, 1);
}

TEST(Programs, StandaloneExecutableCarriesItsImage) {
    std::string program = std::string(TARSK_TEST_IMAGES) + "/standalone";
    // "tarsk build" writes an executable that carries the given image; the build must succeed
    // before the executable is run.
    auto built = runProcess({binaryFolder() + "tarsk", "build", image("error_with_args"), "-o", program});
    ASSERT_EQ(built.status, 0) << built.err;
    // The arguments go to the carried module, whose error text repeats them. As in any plain run,
    // the "Error!" box goes to standard error and the status is 0.
    auto r = runProcess({program, "one", "two"});
    EXPECT_EQ(r.err, "Error!: args=one two\n");
    EXPECT_EQ(r.status, 0);
    // A plain runtime executable carries no image.
    auto bare = runProcess({binaryFolder() + "tarsk-runtime"});
    EXPECT_EQ(bare.err, "Unable to run Tarsk Basic module\n");
    EXPECT_EQ(bare.status, 255);
}

}  // namespace

TEST(ImageTool, RefusesRelocationsAnImageCannotHold) {
    std::string object = std::string(TARSK_TEST_IMAGES) + "/position_independent.o";
    // The object is expected to contain a GOT-relative relocation, which an image cannot hold. The
    // tool must fail with status 1 and name both the relocation type and its section.
    auto r = runProcess({binaryFolder() + "tarsk", "image", object, "-o", object + ".tbm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unsupported relocation R_X86_64_REX_GOTPCRELX in section .text"), std::string::npos)
        << r.err;
    // Any file that is not ELF serves here; CMakeCache.txt one folder above the binaries is a text
    // file that is sure to exist.
    auto garbage = runProcess({binaryFolder() + "tarsk", "image", binaryFolder() + "../CMakeCache.txt", "-o",
                               object + ".tbm"});
    EXPECT_NE(garbage.err.find("not an ELF file"), std::string::npos) << garbage.err;
}
