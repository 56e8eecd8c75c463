// The Win32 stand-ins without a screen: special folders on the XDG folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/kestrova_lib/low_bank.h"

extern "C" int32_t SHGetSpecialFolderLocation(int32_t window, int32_t folder, int32_t bank);
extern "C" int32_t SHGetPathFromIDList(int32_t idList, int32_t bank);
extern "C" int32_t InternetCloseHandle(int32_t handle);

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

class SpecialFolders : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("kv_h\xC3\xA9me_" + std::to_string(getpid()));  // "é" in UTF-8
        fs::create_directories(home / ".config");
        std::ofstream(home / ".config" / "user-dirs.dirs")
            << "# written by the desktop\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n";
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { fs::remove_all(home); }

    // The path of a folder as the program reads it; "" when a call fails.
    std::string folderPath(int32_t folder) {
        LowBank idList(4), path(260);
        if (SHGetSpecialFolderLocation(0, folder, idList.handle()) != 0) return "";
        return SHGetPathFromIDList(idList.intAt(0), path.handle()) ? path.text() : "";
    }

    fs::path home;
};

TEST_F(SpecialFolders, MapToXdgFoldersInLatin1) {
    std::string latin1Home = home.string();
    latin1Home.replace(latin1Home.find("\xC3\xA9"), 2, "\xE9");
    struct Case {
        int32_t folder;
        std::string path;
    } cases[] = {
        {28, latin1Home + "/.local/share"}, {40, latin1Home},          {0, latin1Home + "/Desktop"},
        {5, latin1Home + "/Documents"},     {13, latin1Home + "/Tunes"}, {39, "/srv/pics"},
        {14, latin1Home + "/Videos"},       {26, latin1Home + "/.config"},
    };
    for (const Case& c : cases) EXPECT_EQ(folderPath(c.folder), c.path) << c.folder;
    EXPECT_TRUE(fs::is_directory(home / ".local" / "share")) << "the data folder is made when missing";
    setenv("XDG_DATA_HOME", "/var/data", 1);
    EXPECT_EQ(folderPath(28), "/var/data");
}

TEST_F(SpecialFolders, UnknownFoldersAndSmallBanksFail) {
    LowBank idList(4), tiny(3), path(8);
    EXPECT_NE(SHGetSpecialFolderLocation(0, 1234, idList.handle()), 0);
    EXPECT_NE(SHGetSpecialFolderLocation(0, 28, tiny.handle()), 0);
    EXPECT_NE(SHGetSpecialFolderLocation(0, 28, 0), 0);
    ASSERT_EQ(SHGetSpecialFolderLocation(0, 28, idList.handle()), 0);
    EXPECT_EQ(SHGetPathFromIDList(idList.intAt(0), path.handle()), 0) << "8 bytes cannot hold the path";
    EXPECT_EQ(path.bytes()[0], 0);
    EXPECT_EQ(SHGetPathFromIDList(12345, path.handle()), 0);
    unsetenv("HOME");
    EXPECT_NE(SHGetSpecialFolderLocation(0, 40, idList.handle()), 0);
}

TEST(Wininet, ClosingConfirmsHandles) {
    EXPECT_EQ(InternetCloseHandle(0x4B560001), 1);
    EXPECT_EQ(InternetCloseHandle(0), 0);
}

}  // namespace
}  // namespace tarsk::test
