// Compiled programs using the data I/O commands, run by `tarsk run`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/process.h"

namespace {

TEST(IoPrograms, FilesAndBanksFromCompiledCodeAndTheirEnd) {
    namespace fs = std::filesystem;
    // The process id keeps concurrent runs apart; the folder is wiped both before the run and
    // after it.
    fs::path folder = fs::temp_directory_path() / ("tarsk-io-program-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto r = tarsk::test::runProcess({tarsk::test::binaryFolder() + "tarsk", "run", "--debug",
                                      std::string(TARSK_TEST_IMAGES) + "/files_and_banks.tbm", folder.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "string=record\n"
              "int=1234\n"
              "eof=1\n"
              "bytes=6\n"
              "length=6\n"
              "size=14\n"
              "type=2\n");
    // After the run, unclosed.dat holds its line with a CR LF ending, so the run's end has written
    // its contents to disk.
    std::ifstream unclosed(folder / "unclosed.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unclosed), {}), "kept\r\n");
    // The two entries are unclosed.dat and one other file the program leaves.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);  // no temporary files left
    fs::remove_all(folder);
}

TEST(IoPrograms, ARuntimeErrorWhileWritingKeepsTheOldFile) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("tarsk-io-interrupted-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // This is the old content that interrupted_write.tbm must not destroy.
    std::ofstream(folder / "save.dat") << "OLD CONTENT";
    auto r = tarsk::test::runProcess({tarsk::test::binaryFolder() + "tarsk", "run",
                                      std::string(TARSK_TEST_IMAGES) + "/interrupted_write.tbm", folder.string()});
    // Only the runtime error's message on stderr is checked, not the exit status.
    EXPECT_NE(r.err.find("stopped while saving"), std::string::npos) << r.err;
    std::ifstream kept(folder / "save.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "OLD CONTENT");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);  // the temporary is removed
    fs::remove_all(folder);
}

}  // namespace
