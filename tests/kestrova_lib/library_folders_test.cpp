// The folder banks (next folder to scan, a folder by path, stored times) and removing a
// folder's files with everything that points at them.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "kestrova.h"
#include "tests/kestrova_lib/library_fixture.h"

namespace tarsk::test {
namespace {

// Index records are {id, offset of the folder record in the paths bank}. The state byte sits at
// offset 4 of each folder record. States 1 (added) and 3 (root to scan again) mean waiting, and 2
// does not. FindDir returns the id of the first waiting folder in index order, or 0 when none
// waits. In the second case, folder 2 (state 1) is returned before folder 3 (state 3).
TEST(LibraryFolders, FindDirGivesTheFirstFolderWaitingInIndexOrder) {
    struct Case {
        const char* what;
        std::vector<FolderRow> folders;
        int32_t found;
    } cases[] = {
        {"none waits", {{1, 2, "c:\\a\\", {}}, {2, 2, "c:\\b\\", {}}}, 0},
        {"an added folder", {{1, 2, "c:\\a\\", {}}, {2, 1, "c:\\b\\", {}}, {3, 3, "c:\\c\\", {}}}, 2},
        {"a root to scan again", {{4, 3, "c:\\a\\", {}}, {5, 1, "c:\\b\\", {}}}, 4},
        {"no folders", {}, 0},
    };
    // Each case gets fresh banks, so no result depends on an earlier call.
    for (const Case& c : cases) {
        Folders f = foldersOf(c.folders);
        auto paths = bankOf(f.paths), index = bankOf(f.index);
        EXPECT_EQ(FindDir(index->handle(), paths->handle()), c.found) << c.what;
    }
}

// The whole path must match, ignoring case for ASCII and Latin-1 letters alike, so 0xC9 matches
// 0xE9. A longer stored path gives id 7, not 3, so a stored path that merely begins with the text
// does not count. A text that is only the start of a stored path gives 0.
TEST(LibraryFolders, DirMatchFindsAPathIgnoringCase) {
    Folders f = foldersOf({{3, 2, "c:\\music\\", {}}, {7, 1, "c:\\music\\rock\\", {}}, {9, 1, "d:\\\xC9t\xE9\\", {}}});
    auto paths = bankOf(f.paths);
    struct Case {
        const char* path;
        int32_t id;
    } cases[] = {
        {"c:\\music\\rock\\", 7}, {"C:\\Music\\", 3}, {"d:\\\xE9t\xE9\\", 9},
        {"c:\\music\\rock", 0},   {"c:\\music\\ro", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DirMatch(paths->handle(), c.path), c.id) << c.path;
}

// The offset is where a folder record's 16-byte time starts. Returns 0 when the text's numbers
// equal the stored fields and 1 when any differs. Returns -1 for text with too few numbers or a
// time outside the bank. Milliseconds are compared only when the text has them, and the day of
// week is never compared: the second record stores 5 there and still matches.
TEST(LibraryFolders, CompareModifiedDateTellsAChangedTime) {
    // year, month, day of week, day, hour, minute, second, milliseconds
    Folders f = foldersOf({{1, 2, "c:\\a\\", {2026, 12, 0, 13, 21, 40, 5, 250}}, {2, 2, "c:\\b\\", {1999, 1, 5, 1, 0, 0, 0, 0}}});
    auto paths = bankOf(f.paths);
    // Times at record + 8; the second record follows the first ("c:\a\" and its zero).
    int32_t first = 8, second = 24 + 6 + 8;
    struct Case {
        int32_t offset;
        const char* time;
        int32_t result;
    } cases[] = {
        {first, "2026-12-13 21:40:05", 0},
        {first, "13/12/2026", -1},  // too few numbers
        {first, "2026-12-13 21:40:05.250", 0},
        {first, "2026-12-13 21:40:05.251", 1},
        {first, "2026-12-13 21:40:06", 1},
        {first, "2026-11-13 21:40:05", 1},
        {second, "1999-01-01 00:00:00", 0},
        {second, "1999-01-01 00:00:01", 1},
        {int32_t(f.paths.size()) - 15, "1999-01-01 00:00:00", -1},
        {-4, "1999-01-01 00:00:00", -1},
    };
    // Size - 15 leaves 15 bytes, one short of a 16-byte time, and -4 lies before the bank. Both
    // cases give -1.
    for (const Case& c : cases) EXPECT_EQ(Compare_Modified_Date(paths->handle(), c.offset, c.time), c.result) << c.offset << ' ' << c.time;
}

// A library of two folders whose files interleave, with tags on some of them.
struct Library {
    // Files 1, 3 and 5 are in folder 1, and 2 and 4 in folder 2. File 3, kind 3, is the only one
    // in the texts list. "Shared" and "shared" are stored once, so files 2 and 5 share one artist
    // text.
    Files files = filesOf({{1, "a1.mp3", 2, 1}, {2, "b1.mp3", 2, 2}, {3, "a2.txt", 3, 1},
                           {4, "b2.mp3", 2, 2}, {5, "a3.mp3", 2, 1}});
    Tag artists = tagOf({{1, "Only In A"}, {2, "Shared"}, {5, "shared"}, {4, "Only In B"}});
    std::unique_ptr<LowBank> records = bankOf(files.records), names = bankOf(files.names);
    std::unique_ptr<LowBank> music = bankOf(ints({1, 2, 4, 5})), texts = bankOf(ints({3}));
    std::unique_ptr<LowBank> artistIndex = bankOf(artists.index), artistTexts = bankOf(artists.texts);
    // {file id, int16 year, int16 style}
    std::unique_ptr<LowBank> yearstyle = [] {
        Bytes b;
        for (auto [id, year, style] : std::vector<std::tuple<int32_t, int16_t, int16_t>>{
                 {1, 1990, 17}, {2, 2001, 17}, {4, 0, 200}, {5, 1990, 0}}) {
            putInt(b, id);
            putShort(b, year);
            putShort(b, style);
        }
        return bankOf(b);
    }();
};

// Text of each remaining record of a {.., offset} layout, by id.
std::map<int32_t, std::string> textsById(const LowBank& records, int32_t size, uint32_t recordSize, uint32_t idAt,
                                         uint32_t offsetAt, const LowBank& texts) {
    // Reads each whole record within size bytes and looks up its text through the offset field.
    std::map<int32_t, std::string> out;
    for (uint32_t r = 0; r < uint32_t(size) / recordSize; ++r)
        out[records.intAt(r * recordSize + idAt)] = textIn(texts, records.intAt(r * recordSize + offsetAt));
    return out;
}

TEST(LibraryDeletion, RemovingAFoldersFilesKeepsEveryOtherRecordAndTextConsistent) {
    Library lib;
    // Room for five ids. Folder 1's three files are found in record order.
    LowBank gone(5 * 4);
    ASSERT_EQ(Del_FindFiles(lib.records->handle(), 1, gone.handle()), 3);
    // Copies the three found ids into a bank of exactly 12 bytes, so the id bank holds nothing
    // beyond them.
    auto ids = bankOf(ints(intsOf(gone, 3)));
    EXPECT_EQ(intsOf(*ids, 3), (std::vector<int32_t>{1, 3, 5}));

    // Records are compacted in place and the new byte size is returned. The bank keeps its old
    // size, so only the first 48 bytes are copied out for the next step.
    int32_t recordsSize = Del_FileRecords(lib.records->handle(), ids->handle());
    ASSERT_EQ(recordsSize, 2 * 24);
    auto records = bankOf(Bytes(lib.records->bytes(), lib.records->bytes() + recordsSize));
    // Names are compacted to "b1.mp3" and "b2.mp3", 7 + 7 = 14 bytes. The kept records' name
    // offsets are rewritten to match, which textsById checks.
    int32_t namesSize = Del_FileNames(records->handle(), lib.names->handle());
    ASSERT_EQ(namesSize, int32_t(std::string("b1.mp3").size() + 1 + std::string("b2.mp3").size() + 1));
    EXPECT_EQ(textsById(*records, recordsSize, 24, 12, 16, *lib.names),
              (std::map<int32_t, std::string>{{2, "b1.mp3"}, {4, "b2.mp3"}}));

    // Ids are dropped from a plain id list in place, and the new byte size is returned: {2, 4}
    // leaves 8. The texts list held only file 3, so it empties to 0.
    EXPECT_EQ(Del_Ids(lib.music->handle(), ids->handle()), 2 * 4);
    EXPECT_EQ(intsOf(*lib.music, 2), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(Del_Ids(lib.texts->handle(), ids->handle()), 0);

    // The artist records for files 1 and 5 go. The text "Shared" stays, because file 2 still
    // points at it.
    int32_t indexSize = Del_TagRecords(lib.artistIndex->handle(), ids->handle());
    ASSERT_EQ(indexSize, 2 * 8);
    auto index = bankOf(Bytes(lib.artistIndex->bytes(), lib.artistIndex->bytes() + indexSize));
    // "Only In A" no longer has a record, so the texts shrink to 7 + 10 = 17 bytes.
    int32_t textsSize = Del_TagTexts(index->handle(), lib.artistTexts->handle());
    EXPECT_EQ(textsSize, int32_t(std::string("Shared").size() + 1 + std::string("Only In B").size() + 1));
    EXPECT_EQ(textsById(*index, indexSize, 8, 0, 4, *lib.artistTexts),
              (std::map<int32_t, std::string>{{2, "Shared"}, {4, "Only In B"}}));

    // The same record removal works on the 8-byte year and style records, keeping files 2 and 4.
    int32_t yearsSize = Del_TagRecords(lib.yearstyle->handle(), ids->handle());
    ASSERT_EQ(yearsSize, 2 * 8);
    auto years = bankOf(Bytes(lib.yearstyle->bytes(), lib.yearstyle->bytes() + yearsSize));
    // The 0x7F fill makes any counter that is not rewritten stand out. All 148 must be reset and
    // recounted from the two remaining records.
    LowBank counts(148 * 4);
    std::memset(counts.bytes(), 0x7F, counts.size());
    EXPECT_EQ(Del_RecountStyles(years->handle(), counts.handle()), 2);
    std::vector<int32_t> expected(148, 0);
    expected[17] = 1;  // file 2
    expected[12] = 1;  // file 4's style 200 counts as 12
    EXPECT_EQ(intsOf(counts, 148), expected);
}

// Records 2 and 3 both point at "Same" at offset 2, after "x" and its zero. Once "x" and "y" are
// dropped, the 5-byte area keeps one copy at 0, and both records are rewritten to point at it.
TEST(LibraryDeletion, TextsSharedByRemainingRecordsStaySharedAfterCompaction) {
    Tag tag = tagOf({{1, "x"}, {2, "Same"}, {3, "same"}, {4, "y"}});
    auto index = bankOf(tag.index), texts = bankOf(tag.texts);
    auto ids = bankOf(ints({1, 4}));
    int32_t size = Del_TagRecords(index->handle(), ids->handle());
    ASSERT_EQ(size, 16);
    auto kept = bankOf(Bytes(index->bytes(), index->bytes() + size));
    EXPECT_EQ(Del_TagTexts(kept->handle(), texts->handle()), 5);
    EXPECT_EQ(kept->intAt(4), 0);
    EXPECT_EQ(kept->intAt(12), 0);
    EXPECT_EQ(textIn(*texts, 0), "Same");
}

}  // namespace
}  // namespace tarsk::test
