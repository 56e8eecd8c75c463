// The example programs of examples/: every one compiles, and the files-and-banks
// example runs to its end with the output it promises.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// Runs the tarsk binary from the build's binary folder with the given arguments, the test cache
// and empty DISPLAY and WAYLAND_DISPLAY. The first test compiles every .tb file in the examples
// folder into the cache and then checks that seven named examples were among those found. The
// second runs files_banks with a fresh temporary folder as the current folder, compares its whole
// output and checks that the folder is empty afterwards.
tarsk::test::ProcessResult tarsk(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{tarsk::test::binaryFolder() + "tarsk"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return tarsk::test::runProcess(argv, {"TARSK_CACHE=" TARSK_TEST_CACHE, "DISPLAY=", "WAYLAND_DISPLAY="});
}

TEST(Examples, EveryExampleCompiles) {
    std::set<std::string> found;
    // The compiles write their .tbm output into the cache, so the folder must exist before the
    // first one.
    fs::create_directories(TARSK_TEST_CACHE);
    for (const auto& entry : fs::directory_iterator(TARSK_EXAMPLES)) {
        if (entry.path().extension() != ".tb") continue;
        std::string name = entry.path().stem().string();
        found.insert(name);
        auto r = tarsk({"compile", entry.path().string(), "-o", std::string(TARSK_TEST_CACHE) + "/" + name + ".tbm"});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, "") << name;
    }
    // Checked after the loop, because a missing file simply never gets compiled and would fail
    // nothing inside it.
    for (const char* name : {"bounce2d", "sprites2d", "cube3d", "pick3d", "skinned3d", "files_banks", "chat"})
        EXPECT_TRUE(found.count(name)) << name << ".tb is missing";
}

TEST(Examples, FilesAndBanksWritesReadsAndCleansUp) {
    char folder[] = "/tmp/tarsk-example-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    fs::path before = fs::current_path();
    fs::current_path(folder);  // the example writes and removes its files in the current folder
    auto r = tarsk({"run", "--debug", std::string(TARSK_EXAMPLES) + "/files_banks.tb"});
    // Sampled while the folder still exists, since remove_all deletes it two lines later.
    bool empty = fs::is_empty(folder);
    // The old current folder is restored and the temporary one removed before any check, so later
    // tests start from where they were.
    fs::current_path(before);
    fs::remove_all(folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "scores.dat: 49 bytes\n"
              "title: Tarsk scores\n"
              "Ada     420\n"
              "Bo      310\n"
              "Cy      275\n"
              "total: 1005\n"
              "bank read back: 12 bytes, same = 1\n"
              "files left: 0\n");
    EXPECT_TRUE(empty);
}

}  // namespace
