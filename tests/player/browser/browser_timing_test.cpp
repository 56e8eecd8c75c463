// The browser reading a folder of 10,000 files on the real clock: the listing takes many
// frames and, once the icon theme is read, none of its steps stops a frame for long.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

TEST(BrowserTiming, TenThousandFilesListWithoutALongFrame) {
    PlayerRig rig({1280, 900, 24});
    ASSERT_TRUE(rig.ready());
    std::filesystem::path folder = rig.home() + "big";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 10000; ++i) std::ofstream(folder / ("track" + std::to_string(i) + ".mp3"));
    std::string path = "C:" + folder.string();
    for (char& c : path)
        if (c == '/') c = '\\';
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_BROWSER_PROGRAMS "/big_folder.tb", path, binaryFolder()},
              {"TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH});
    ProcessResult result = rig.program().finish(600000);
    ASSERT_EQ(result.status, 0) << result.err;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(result.out, found,
                                  std::regex(R"(rows (\d+) frames (\d+) first step (\d+) ms, longest step (\d+) ms, longest frame (\d+) ms)")))
        << result.out;
    std::cout << "big folder: " << found[0] << "\n";
    EXPECT_EQ(std::stoi(found[1]), 10001);  // "<Parent>" and the files
    EXPECT_GT(std::stoi(found[2]), 10);
    // After the first (which reads the icon theme), a step ends after 5 ms and the entry
    // being read.
    EXPECT_LE(std::stoi(found[4]), 50);
}

}  // namespace
}  // namespace tarsk::test
