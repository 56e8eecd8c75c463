// The search as the player runs it: candidates of the wanted kinds (FilterFiltypes), text
// tables over names, tags and folder paths, then the two passes; and the list copies.
#include <gtest/gtest.h>

#include "kestrova.h"
#include "tests/kestrova_lib/library_fixture.h"

namespace tarsk::test {
namespace {

// Kinds: 2 music, 3 text, 4 image, 5 video, 6 3D, 7 module (mask bits 1, 2, 4 ... 32).
const std::vector<FileRow> kFiles = {
    {1, "Rock-n-Roll Star.mp3", 2, 1}, {2, "rocknroll.ogg", 2, 2}, {3, "Rock and Roll.txt", 3, 1},
    {4, "holiday.jpg", 4, 2},          {5, "rocky.avi", 5, 1},     {6, "ship.3ds", 6, 2},
    {7, "tune.mod", 7, 2},
};
// Files 1, 3 and 5 point at the rock folder and files 2, 4, 6 and 7 at the pop folder, so "pop
// tune" can reach file 7 through its folder path.
const std::vector<FolderRow> kFolders = {{1, 2, "c:\\music\\rock\\", {}}, {2, 2, "c:\\music\\pop\\", {}}};

class LibrarySearch : public ::testing::Test {
protected:
    // Each table builder returns how many slots it filled, which is checked here: 7 for the file
    // names, 2 for each tag (each tag has ids 1 and 2), 2 folder paths and 7 folder entries, one
    // per file.
    LibrarySearch()
        : files(filesOf(kFiles)), folders(foldersOf(kFolders)),
          artists(tagOf({{1, "The Band"}, {2, "the band"}})), songs(tagOf({{1, "Star"}, {2, "Roll Over"}})),
          albums(tagOf({{1, "Live"}, {2, "Live at Home"}})), records(bankOf(files.records)),
          index(bankOf(folders.index)) {
        nameTable = table(files.names, 7);
        EXPECT_EQ(Sorter_Make_Offset_Table(records->handle(), nameTable->handle()), 7);
        for (const Tag* tag : {&artists, &songs, &albums}) {
            tagIndexes.push_back(bankOf(tag->index));
            tagTables.push_back(table(tag->texts, 7));
            // Every tag gets its own index bank and text table, kept alive in the vectors, because
            // firstTables below holds only their handles.
            EXPECT_EQ(Sorter_Make_Offset_Table_Mp3(tagIndexes.back()->handle(), tagTables.back()->handle()), 2);
        }
        pathTable = table(folders.paths, 2);
        EXPECT_EQ(Sorter_Make_Offset_Table_Dirs(index->handle(), pathTable->handle()), 2);
        // There is one 4-byte folder id per file; Make_First_Dir_Table fills it from the records.
        folderOf = bankOf(Bytes(7 * 4));
        EXPECT_EQ(Make_First_Dir_Table(records->handle(), folderOf->handle()), 7);
        // Search_FirstPass gets the name table first, a 0 in the second slot, then the artist,
        // song and album tables in that order; dirTables pairs the per-file folder ids with the
        // path table.
        firstTables = bankOf(ints({nameTable->handle(), 0, tagTables[0]->handle(), tagTables[1]->handle(),
                                   tagTables[2]->handle()}));
        dirTables = bankOf(ints({folderOf->handle(), pathTable->handle()}));
    }

    // Forwards to emptyTable with its arguments in the other order.
    std::unique_ptr<LowBank> table(const Bytes& texts, int32_t slots) { return emptyTable(slots, texts); }

    // The search runs in four steps. All 7 ids are copied, FilterFiltypes keeps those whose kind
    // bit is in the mask, and the kept ids are copied into a bank of exactly that size, so both
    // passes see only candidates. The result bank needs no more than kept entries. The second
    // pass's count decides how much is read back. For example, "rock" with mask 1 keeps files 1
    // and 2 (kind 2), and both match.
    std::vector<int32_t> search(const std::string& text, int32_t mask) {
        LowBank all(7 * 4);
        int32_t count = CopyFileListEntries(records->handle(), all.handle());
        EXPECT_EQ(count, 7);
        int32_t kept = FilterFiltypes(records->handle(), count, mask, all.handle());
        auto candidates = bankOf(ints(intsOf(all, kept)));
        LowBank result(uint32_t(kept) * 4);
        EXPECT_GE(Search_FirstPass(candidates->handle(), firstTables->handle(), text.c_str(), result.handle()), 0);
        int32_t found = Search_SecondPass_Dir(candidates->handle(), dirTables->handle(), text.c_str(), result.handle());
        return intsOf(result, found);
    }

    Files files;
    Folders folders;
    Tag artists, songs, albums;
    std::unique_ptr<LowBank> records, index, nameTable, pathTable, folderOf, firstTables, dirTables;
    std::vector<std::unique_ptr<LowBank>> tagIndexes, tagTables;
};

TEST_F(LibrarySearch, EveryWordMustMatchAfterNormalisation) {
    struct Case {
        const char* text;
        int32_t mask;
        std::vector<int32_t> found;
    } cases[] = {
        {"", 63, {1, 2, 3, 4, 5, 6, 7}},
        {"rocknroll", 63, {1, 2}},
        {"rock-n-roll", 63, {1, 2}},
        {"ROCK'N.ROLL", 63, {1, 2}},
        {"rock roll", 63, {1, 2, 3}},
        {"   rock    roll  ", 63, {1, 2, 3}},
        {"rock", 63, {1, 2, 3, 5}},
        {"band live", 63, {1, 2}},   // artist and album
        {"star live", 63, {1}},
        {"pop tune", 63, {7}},       // one word in the folder path, one in the name
        {"over rock", 63, {2}},      // a song title and a name
        {"rock", 1, {1, 2}},         // music only
        {"rock", 8, {5}},            // video only
        {"", 16 | 32, {6, 7}},
        {"rock", 0, {}},
        {"nothing", 63, {}},
    };
    // The message names the text and mask of a failing case.
    for (const Case& c : cases) EXPECT_EQ(search(c.text, c.mask), c.found) << '"' << c.text << "\" mask " << c.mask;
}

TEST_F(LibrarySearch, TablesHoldNormalisedCopiesBySlot) {
    LowBank* names = nameTable.get();
    // Slot n is read at offset 4 × n. "Rock-n-Roll Star.mp3" is stored lower-cased with its
    // hyphens and dot removed and its space kept.
    EXPECT_EQ(textIn(*names, names->intAt(4 * 1)), "rocknroll starmp3");
    EXPECT_EQ(textIn(*names, names->intAt(4 * 2)), "rocknrollogg");  // each text keeps its start
    EXPECT_EQ(textIn(*pathTable, pathTable->intAt(4 * 2)), "c:\\music\\pop\\");
    EXPECT_EQ(tagTables[0]->intAt(4), tagTables[0]->intAt(8));  // a shared artist stays shared
    EXPECT_EQ(folderOf->intAt(4 * 3), 2);  // file 4's folder
    // Slots past the table's size are left out, ids without a text stay 0.
    auto small = table(files.names, 3);
    EXPECT_EQ(Sorter_Make_Offset_Table(records->handle(), small->handle()), 3);
    // The artist tag has ids 1 and 2 only, so slot 5 keeps its 0.
    EXPECT_EQ(tagTables[0]->intAt(4 * 5), 0);
}

TEST_F(LibrarySearch, PlayableCopiesDropOtherKindsAndUnknownIds) {
    auto source = bankOf(ints({7, 6, 5, 99, 4, 3, 2, 1}));
    LowBank target(8 * 4);
    // Of the 8 source ids, 6 (kind 6) and the unknown 99 are dropped and the rest keep their
    // order. The no-video copy also drops 5 (kind 5); target is reused, and each count says how
    // much is read.
    ASSERT_EQ(CopyValidListTypeEntriesFromList(source->handle(), target.handle(), records->handle()), 6);
    EXPECT_EQ(intsOf(target, 6), (std::vector<int32_t>{7, 5, 4, 3, 2, 1}));
    ASSERT_EQ(CopyValidListTypeEntriesFromList_NoVideo(source->handle(), target.handle(), records->handle()), 5);
    EXPECT_EQ(intsOf(target, 5), (std::vector<int32_t>{7, 4, 3, 2, 1}));
}

}  // namespace
}  // namespace tarsk::test
