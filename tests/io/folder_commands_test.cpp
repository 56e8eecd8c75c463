// Folder listings, file types and sizes, copying and deleting by program names.
#include <unistd.h>

#include <vector>

#include "io_fixture.h"

namespace tarsk::test {
namespace {

using FolderCommands = ScratchFolder;

// Reads names from _fnextfile until it returns an empty string, so an empty name ends the listing.
std::vector<std::string> listing(int32_t dir) {
    std::vector<std::string> names;
    for (std::string name; !(name = text(_fnextfile(dir))).empty();) names.push_back(name);
    return names;
}

TEST_F(FolderCommands, ListingsComeInByteOrderWithOrWithoutTrailingSeparator) {
    std::filesystem::create_directory(root_ / "sub");
    for (const char* file : {"b.txt", "B.txt", "a.bin", "sub/inner"}) writeBytes(root_ / file, "x");
    // Plain byte order puts uppercase before lowercase, so "B.txt" comes ahead of "a.bin" and
    // "b.txt", and "." and ".." lead. "sub/inner" is absent because the listing covers only the
    // folder's own entries.
    const std::vector<std::string> expected{".", "..", "B.txt", "a.bin", "b.txt", "sub"};
    // Three spellings of one folder must list alike: with its trailing separator, with that last
    // character cut off, and through "SUB\.." in another letter case.
    for (const std::string& dirname : {name(""), name("").substr(0, name("").size() - 1), name("SUB\\..")}) {
        int32_t dir = _freaddir(S(dirname));
        ASSERT_NE(dir, 0) << dirname;
        EXPECT_EQ(listing(dir), expected) << dirname;
        EXPECT_EQ(text(_fnextfile(dir)), "");  // and it stays empty until CloseDir
        _fclosedir(dir);
    }
    // A missing folder gives 0, the same handle that _fnextfile rejects on the last line.
    EXPECT_EQ(_freaddir(N("missing")), 0);
    int32_t dir = _freaddir(N("sub"));
    _fclosedir(dir);
    _fclosedir(dir);  // closing twice does nothing
    // A closed handle does not read as an empty listing: _fnextfile raises an error, which errorOf
    // returns as text.
    EXPECT_EQ(errorOf([&] { _fnextfile(dir); }), "Directory does not exist");
    EXPECT_EQ(errorOf([] { _fnextfile(0); }), "Directory does not exist");
}

TEST_F(FolderCommands, TypesAndSizes) {
    std::filesystem::create_directory(root_ / "folder");
    writeBytes(root_ / "five.bin", "12345");
    writeBytes(root_ / "Case.dat", "1");
    writeBytes(root_ / "case.DAT", "22");
    writeBytes(root_ / "zz.bin", "123456789");
    std::filesystem::create_symlink(root_ / "nowhere", root_ / "broken");
    std::filesystem::create_symlink(root_ / "five.bin", root_ / "link");
    // Each case is a name, its expected _ffiletype and its expected _ffilesize: 0 is missing, 1 a
    // file, 2 a folder, and a folder's size reads 0. "Case.dat" and "case.DAT" keep their own
    // sizes 1 and 2, while "FIVE.BIN" falls back to five.bin. A dangling link counts as a file of
    // size 0, and a working link gives its target's 5 bytes.
    const std::tuple<const char*, int32_t, int32_t> cases[] = {
        {"folder", 2, 0},  {"FOLDER", 2, 0},   {"missing", 0, 0}, {"five.bin", 1, 5}, {"FIVE.BIN", 1, 5},
        {"Case.dat", 1, 1}, {"case.DAT", 1, 2}, {"broken", 1, 0},  {"link", 1, 5},     {"*.bin", 0, 5},
        {"z?.BIN", 0, 9},   {"*.none", 0, 0},
    };
    for (auto [file, type, size] : cases) {
        // Wildcard names go only to _ffilesize. "z?.BIN" matches zz.bin despite the case (9
        // bytes), "*.bin" gives 5 although zz.bin also matches, and no match gives 0.
        if (std::string_view(file).find_first_of("*?") == std::string_view::npos) {
            EXPECT_EQ(_ffiletype(N(file)), type) << file;
        }
        EXPECT_EQ(_ffilesize(N(file)), size) << file;
    }
}

TEST_F(FolderCommands, CopyAndDelete) {
    writeBytes(root_ / "source.txt", "content");
    writeBytes(root_ / "target.txt", "older and longer");
    // The longer target is replaced whole, so no tail of "older and longer" is left. The source is
    // found although it is spelled in uppercase.
    _fcopyfile(N("SOURCE.TXT"), N("target.txt"));
    EXPECT_EQ(fileBytes(root_ / "target.txt"), "content");
    // A new target takes the case written in the call, "Fresh.txt".
    _fcopyfile(N("source.txt"), N("Fresh.txt"));
    EXPECT_EQ(fileBytes(root_ / "Fresh.txt"), "content");
    // Onto itself, also through another spelling: the file is kept.
    _fcopyfile(N("source.txt"), N("source.txt"));
    _fcopyfile(N("source.txt"), N("Source.TXT"));
    EXPECT_EQ(fileBytes(root_ / "source.txt"), "content");
    // A missing source leaves nothing behind at the target.
    _fcopyfile(N("missing"), N("out.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "out.txt"));

    // The file is deleted under a name differing only in case.
    _fdeletefile(N("FRESH.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "Fresh.txt"));
    _fcreatedir(N("made"));
    EXPECT_EQ(_ffiletype(N("made")), 2);
    _fdeletefile(N("made"));  // not a file: kept
    writeBytes(root_ / "made" / "inside", "x");
    _fdeletedir(N("made"));  // not empty: kept
    EXPECT_EQ(_ffiletype(N("made")), 2);
    // Backslashes and mismatched case also work below a subfolder. Once it is empty, the folder is
    // deleted and its type drops to 0.
    _fdeletefile(N("made\\INSIDE"));
    _fdeletedir(N("MADE"));
    EXPECT_EQ(_ffiletype(N("made")), 0);
}

// A NUL would end the name the system sees early: such names name no file.
TEST_F(FolderCommands, NamesHoldingANulCharacterAreRefused) {
    using namespace std::string_literals;
    writeBytes(root_ / "kept.txt", "content");
    _fcreatedir(N("dir"));
    EXPECT_EQ(_fwritefile(N("kept.txt\0.bak"s)), 0);
    EXPECT_EQ(_freadfile(N("kept.txt\0junk"s)), 0);
    EXPECT_EQ(_fopenfile(N("kept.txt\0"s)), 0);
    EXPECT_EQ(_ffiletype(N("kept.txt\0x"s)), 0);
    EXPECT_EQ(_ffilesize(N("kept.txt\0x"s)), 0);
    EXPECT_EQ(_freaddir(N("dir\0x"s)), 0);
    // These calls return nothing, so the filesystem checks below are their proof. kept.txt must
    // keep its bytes, copy.txt and made must not appear, and dir must survive.
    _fdeletefile(N("kept.txt\0x"s));
    _fcopyfile(N("kept.txt"), N("copy.txt\0x"s));
    _fcreatedir(N("made\0x"s));
    _fdeletedir(N("dir\0x"s));
    EXPECT_EQ(fileBytes(root_ / "kept.txt"), "content");
    EXPECT_FALSE(std::filesystem::exists(root_ / "copy.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "made"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "dir"));
}

TEST_F(FolderCommands, CurrentFolderUsesBackslashesAndEndsWithOne) {
    // The working folder is saved and restored with chdir at the end, because _fchangedir leaves
    // later tests running wherever this one left it.
    std::string before = std::filesystem::current_path();
    _fchangedir(N(""));
    EXPECT_EQ(text(_fcurrentdir()), name(""));
    writeBytes(root_ / "here.txt", "x");
    EXPECT_EQ(_ffiletype(S("HERE.txt")), 1);  // relative names resolve against it
    // A bare lowercase drive letter is accepted and reported as the uppercase root "C:\".
    _fchangedir(S("c:"));
    EXPECT_EQ(text(_fcurrentdir()), "C:\\");
    _fchangedir(N("missing"));  // silent
    EXPECT_EQ(text(_fcurrentdir()), "C:\\");
    ASSERT_EQ(chdir(before.c_str()), 0);
}

}  // namespace
}  // namespace tarsk::test
