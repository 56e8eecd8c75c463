// The Win32 stand-ins without a screen: special folders on the XDG folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/kestrova_lib/low_bank.h"

// Tests the Win32-named functions that work without a screen. Special folders are resolved against
// a temporary HOME that holds an XDG user-dirs file. File attributes and times are read from a
// temporary tree, and Wininet handles are closed. Results come back through LowBank handles: a
// call writes into the bank named by its int handle and returns nonzero or zero.
// SHGetSpecialFolderLocation first stores a 4-byte id in one bank, and SHGetPathFromIDList then
// turns that id into text in another, so the two calls must run in that order.
extern "C" int32_t SHGetSpecialFolderLocation(int32_t window, int32_t folder, int32_t bank);
extern "C" int32_t SHGetPathFromIDList(int32_t idList, int32_t bank);
extern "C" int32_t InternetCloseHandle(int32_t handle);
extern "C" int32_t GetFileAttributesA(const char* path);
extern "C" int32_t GetFileAttributesExA(const char* path, int32_t level, int32_t bank);
extern "C" int32_t FileTimeToSystemTime(int32_t fileTimeBank, int32_t systemTimeBank);

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

class SpecialFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The accented name lets the tests check that paths are handed to the program in Latin-1
        // rather than UTF-8.
        home = fs::temp_directory_path() / ("kv_h\xC3\xA9me_" + std::to_string(getpid()));  // "é" in UTF-8
        fs::create_directories(home / ".config");
        // One line is a comment, one is relative to $HOME and one is absolute, so the lookups show
        // $HOME being expanded and absolute paths kept as they are.
        std::ofstream(home / ".config" / "user-dirs.dirs")
            << "# written by the desktop\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n";
        setenv("HOME", home.c_str(), 1);
        // Clearing these makes the data and config folders fall back to their defaults under HOME;
        // MapToXdgFoldersInLatin1 later sets XDG_DATA_HOME to show that it takes precedence.
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { fs::remove_all(home); }

    // The path of a folder as the program reads it; "" when a call fails.
    std::string folderPath(int32_t folder) {
        // The id bank is exactly one int wide; 260 bytes is the room the path text gets.
        LowBank idList(4), path(260);
        if (SHGetSpecialFolderLocation(0, folder, idList.handle()) != 0) return "";
        return SHGetPathFromIDList(idList.intAt(0), path.handle()) ? path.text() : "";
    }

    fs::path home;
};

TEST_F(SpecialFolders, MapToXdgFoldersInLatin1) {
    std::string latin1Home = home.string();
    // The two UTF-8 bytes of "é" become the single Latin-1 byte 0xE9; find cannot fail, because
    // SetUp put them in the name.
    latin1Home.replace(latin1Home.find("\xC3\xA9"), 2, "\xE9");
    struct Case {
        int32_t folder;
        std::string path;
    } cases[] = {
        {28, latin1Home + "/.local/share"}, {40, latin1Home},          {0, latin1Home + "/Desktop"},
        {5, latin1Home + "/Documents"},     {13, latin1Home + "/Tunes"}, {39, "/srv/pics"},
        {14, latin1Home + "/Videos"},       {26, latin1Home + "/.config"},
    };
    // Folders named in user-dirs.dirs follow it (13 becomes HOME/Tunes, 39 stays /srv/pics), while
    // the others fall back to fixed names under HOME.
    for (const Case& c : cases) EXPECT_EQ(folderPath(c.folder), c.path) << c.folder;
    // Looking up folder 28 created HOME/.local/share, which did not exist before.
    EXPECT_TRUE(fs::is_directory(home / ".local" / "share")) << "the data folder is made when missing";
    setenv("XDG_DATA_HOME", "/var/data", 1);
    EXPECT_EQ(folderPath(28), "/var/data");
}

TEST_F(SpecialFolders, UnknownFoldersAndSmallBanksFail) {
    LowBank idList(4), tiny(3), path(8);
    EXPECT_NE(SHGetSpecialFolderLocation(0, 1234, idList.handle()), 0);
    // A 3-byte bank cannot hold the 4-byte id, and handle 0 names no bank; both lookups fail.
    EXPECT_NE(SHGetSpecialFolderLocation(0, 28, tiny.handle()), 0);
    EXPECT_NE(SHGetSpecialFolderLocation(0, 28, 0), 0);
    ASSERT_EQ(SHGetSpecialFolderLocation(0, 28, idList.handle()), 0);
    EXPECT_EQ(SHGetPathFromIDList(idList.intAt(0), path.handle()), 0) << "8 bytes cannot hold the path";
    // A failed path lookup still leaves an empty string, with its first byte zero.
    EXPECT_EQ(path.bytes()[0], 0);
    EXPECT_EQ(SHGetPathFromIDList(12345, path.handle()), 0);
    unsetenv("HOME");
    // The home-folder lookup depends on HOME and fails once it is unset.
    EXPECT_NE(SHGetSpecialFolderLocation(0, 40, idList.handle()), 0);
}

TEST(FileAttributes, TellHiddenSystemFoldersAndLinks) {
    fs::path root = fs::temp_directory_path() / ("kv_attributes_" + std::to_string(getpid()));
    fs::create_directories(root / "folder");
    std::ofstream(root / "plain.mp3") << "12345";
    std::ofstream(root / ".hidden");
    mkfifo((root / "pipe").c_str(), 0600);
    // The link points back at root, so the tree contains a loop, and a link is reported with 0x400
    // on top of the folder bit 0x10.
    fs::create_directory_symlink(root, root / "folder" / "loop");
    // Turns a POSIX path into a drive-letter form: /tmp/kv_attributes_42 becomes
    // C:\tmp\kv_attributes_42. The last case shows that an unconverted POSIX path is accepted too.
    std::string program = "C:" + root.string();
    std::replace(program.begin(), program.end(), '/', '\\');
    struct Case {
        std::string path;
        int32_t flags;
    } cases[] = {
        {program + "\\plain.mp3", 0x80},  {program + "\\.hidden", 0x2},         {program + "\\pipe", 0x4},
        {program + "\\folder\\", 0x10}, {program + "\\folder\\loop", 0x410}, {program + "\\missing", -1},
        {root.string() + "/plain.mp3", 0x80},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.flags) << c.path;

    // 2021-03-04 05:06:07 UTC as the file's last-write time, read back as a system time.
    struct utimbuf times = {1614834367, 1614834367};
    utime((root / "plain.mp3").c_str(), &times);
    // 36 bytes is the Win32 attribute-data record: the attributes at offset 0, the last-write file
    // time at 20 (8 bytes) and the low word of the size at 32.
    LowBank data(36), fileTime(8), systemTime(16);
    ASSERT_EQ(GetFileAttributesExA((program + "\\plain.mp3").c_str(), 0, data.handle()), 1);
    EXPECT_EQ(data.intAt(0), 0x80);
    // 5 is the length of the "12345" written to the file.
    EXPECT_EQ(data.intAt(32), 5) << "size, low word";
    std::memcpy(fileTime.bytes(), data.bytes() + 20, 8);
    ASSERT_EQ(FileTimeToSystemTime(fileTime.handle(), systemTime.handle()), 1);
    int16_t fields[8];
    std::memcpy(fields, systemTime.bytes(), sizeof fields);
    // SYSTEMTIME order: year, month, day of week, day, hour, minute, second and milliseconds, each
    // a 16-bit field.
    EXPECT_EQ(std::vector<int16_t>(fields, fields + 8), (std::vector<int16_t>{2021, 3, 4, 4, 5, 6, 7, 0}));

    // Each bank is one byte short of its record (36 and 16), so both calls must fail.
    LowBank small(35), tiny(15);
    EXPECT_EQ(GetFileAttributesExA((program + "\\plain.mp3").c_str(), 0, small.handle()), 0);
    // Information level 1 is refused even with a bank that is large enough.
    EXPECT_EQ(GetFileAttributesExA((program + "\\plain.mp3").c_str(), 1, data.handle()), 0);
    EXPECT_EQ(GetFileAttributesExA((program + "\\missing").c_str(), 0, data.handle()), 0);
    EXPECT_EQ(FileTimeToSystemTime(fileTime.handle(), tiny.handle()), 0);
    fs::remove_all(root);
}

TEST(Wininet, ClosingConfirmsHandles) {
    // A nonzero handle is confirmed with 1, and handle 0 gives 0.
    EXPECT_EQ(InternetCloseHandle(0x4B560001), 1);
    EXPECT_EQ(InternetCloseHandle(0), 0);
}

}  // namespace
}  // namespace tarsk::test
