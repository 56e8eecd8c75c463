// Every library-bank function given a bad bank (no bank, too small, offsets or records
// outside it, texts without their zero) gives its failure result. The banks end at an
// unreadable page, so a read past one crashes the test instead of passing unseen.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>

#include "kestrova.h"
#include "tests/kestrova_lib/library_fixture.h"

namespace tarsk::test {
namespace {

// A bank whose last byte is the last readable one before a protected page.
class EdgeBank {
public:
    // Maps three pages and protects the third. The bytes are copied so that the last one sits just
    // before the protected page. The first page holds the bank record: the data address at offset
    // 4 and the size at both 8 and 12. The handle is the record's address.
    explicit EdgeBank(const Bytes& bytes) {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        mapped_ = static_cast<uint8_t*>(
            mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
        // Any read past the bank's last byte now faults and crashes the test.
        mprotect(mapped_ + 2 * page_, page_, PROT_NONE);
        // For an empty bank, data is the first byte of the protected page, so any read at all
        // faults.
        uint8_t* data = mapped_ + 2 * page_ - bytes.size();
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        auto* record = reinterpret_cast<uint32_t*>(mapped_);
        record[1] = uint32_t(uintptr_t(data));
        record[2] = record[3] = uint32_t(bytes.size());
    }
    ~EdgeBank() { munmap(mapped_, 3 * page_); }
    int32_t handle() const { return int32_t(uintptr_t(mapped_)); }

private:
    size_t page_;
    uint8_t* mapped_;
};

// Keeps the text without its zero, so a scan for the zero runs into the protected page.
Bytes unterminated(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The two file records make 48 bytes of records and 12 bytes of names ("a.mp3" and "b.mp3", each
// with its zero). Each call must return its failure value rather than read past a bank. The
// expected failure is 0 for FindDir and DirMatch, since they return ids, and -1 elsewhere.
TEST(LibraryBadBanks, EveryFunctionGivesItsFailureResult) {
    // Address 16 holds no bank.
    constexpr int32_t wild = 16;  // not readable: no bank there
    Files files = filesOf({{1, "a.mp3", 2, 1}, {2, "b.mp3", 2, 1}});
    EdgeBank records(files.records), names(files.names), ids(ints({1, 2})), empty({});
    // A sort bank: its key points into the records, past the bank, or the keys lack their zero.
    auto withKey = [](int32_t offset) {
        // A sort bank is {value, key offset} followed by the keys, and offsets count from the
        // bank's start. The bank is 10 bytes with "a" at 8, so offset 4 points into the record
        // area and offset 10 points one past the end.
        Bytes b = ints({1, offset});
        putText(b, "a");
        return b;
    };
    EdgeBank keyInRecords(withKey(4)), keyPast(withKey(10)), keyUnended([] {
        // The key "ab" at 8 has no zero before the bank ends.
        Bytes b = ints({1, 8});
        b.insert(b.end(), {'a', 'b'});
        return b;
    }());
    // Text tables: a negative or oversized slot count, a text area without its zero.
    EdgeBank tableNegative(ints({-1})), tableOversized(ints({5, 0})), tableUnended([] {
        Bytes b = ints({1, 0});
        b.insert(b.end(), {'x', 'y'});
        return b;
    }());
    EdgeBank goodTable([] {
        Bytes b = ints({2, 0, 0});
        putText(b, "a");
        return b;
    }());
    // A bank of table handles whose second table is bad. Search_FirstPass must fail as a whole
    // rather than use the first table alone.
    EdgeBank tablesWithBad(ints({goodTable.handle(), tableUnended.handle()}));
    EdgeBank dirTablesShort(ints({goodTable.handle()}));
    // Folder banks: an index record past the paths, a path without its zero.
    Folders folders = foldersOf({{1, 1, "c:\\a\\", {}}});
    EdgeBank paths(folders.paths), indexPast(ints({1, 100})),
        pathUnended(Bytes(folders.paths.begin(), folders.paths.end() - 1));
    // Tag banks: a record pointing past the texts, texts without their zero.
    EdgeBank tagTexts([] {
        Bytes b;
        putText(b, "Artist");
        return b;
    }()), tagPast(ints({1, 7})), tagTextsUnended(unterminated("Artist")), tagIndex(ints({1, 0})),
        countPast(ints({100, 1}));
    // Here "small" is 4 bytes, smaller than any result needed. The count bank has 147 counters,
    // one fewer than the 148 Del_RecountStyles writes. The 25-byte bank is not a whole number of
    // 24-byte records.
    EdgeBank small(Bytes(4)), counts(Bytes(147 * 4)), oddRecords(Bytes(25));

    // Each call is wrapped in a std::function so that one loop can run them all in turn under the
    // same protected banks.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t failure;
    } cases[] = {
        {"store lengths, no bank", [&] { return Sorter_Store_Lengths(0, 1); }, -1},
        {"store lengths, key in the records", [&] { return Sorter_Store_Lengths(keyInRecords.handle(), 1); }, -1},
        {"sorter, key past the bank", [&] { return Sorter(keyPast.handle(), 1, 1); }, -1},
        {"sorter, unterminated key", [&] { return Sorter(keyUnended.handle(), 1, 3); }, -1},
        {"sorter, count past the bank", [&] { return Sorter(keyUnended.handle(), 2, 1); }, -1},
        {"sorter, position 0", [&] { return Sorter(keyUnended.handle(), 0, 0); }, -1},
        {"sort list, negative count", [&] { return KV_SortList(keyUnended.handle(), -1); }, -1},
        {"sort list, wild handle", [&] { return KV_SortList(wild, 0); }, -1},
        {"reverse, count past the bank", [&] { return ReverseBank(ids.handle(), 3); }, -1},
        {"name table, negative slots", [&] { return Sorter_Make_Offset_Table(records.handle(), tableNegative.handle()); }, -1},
        {"name table, slots past the bank", [&] { return Sorter_Make_Offset_Table(records.handle(), tableOversized.handle()); }, -1},
        {"tag table, unterminated texts", [&] { return Sorter_Make_Offset_Table_Mp3(tagIndex.handle(), tableUnended.handle()); }, -1},
        {"folder table, no index", [&] { return Sorter_Make_Offset_Table_Dirs(0, goodTable.handle()); }, -1},
        {"first folder table, no table", [&] { return Make_First_Dir_Table(records.handle(), wild); }, -1},
        {"find dir, index past the paths", [&] { return FindDir(indexPast.handle(), paths.handle()); }, 0},
        {"dir match, unterminated path", [&] { return DirMatch(pathUnended.handle(), "c:\\b\\"); }, 0},
        {"compare date, time past the bank", [&] { return Compare_Modified_Date(paths.handle(), 20, "2000 1 1 0 0 0"); }, -1},
        {"filter, count past the result", [&] { return FilterFiltypes(records.handle(), 3, 63, ids.handle()); }, -1},
        {"filter, negative count", [&] { return FilterFiltypes(records.handle(), -1, 63, ids.handle()); }, -1},
        {"filter, no records", [&] { return FilterFiltypes(0, 2, 63, ids.handle()); }, -1},
        {"copy all, target too small", [&] { return CopyFileListEntries(records.handle(), small.handle()); }, -1},
        {"copy playable, target too small", [&] { return CopyValidListTypeEntriesFromList(ids.handle(), small.handle(), records.handle()); }, -1},
        {"copy playable, no records", [&] { return CopyValidListTypeEntriesFromList_NoVideo(ids.handle(), ids.handle(), wild); }, -1},
        {"first pass, a bad table", [&] { return Search_FirstPass(ids.handle(), tablesWithBad.handle(), "a", ids.handle()); }, -1},
        {"first pass, result too small", [&] { return Search_FirstPass(ids.handle(), empty.handle(), "a", small.handle()); }, -1},
        {"second pass, one table", [&] { return Search_SecondPass_Dir(ids.handle(), dirTablesShort.handle(), "a", ids.handle()); }, -1},
        {"match text, record past the texts", [&] { return KV_MatchText(tagTexts.handle(), tagPast.handle(), "x"); }, -1},
        {"match text, unterminated texts", [&] { return KV_MatchText(tagTextsUnended.handle(), tagIndex.handle(), "Artist"); }, -1},
        {"make count, result too small", [&] { return KV_MatchText_MakeCount(tagTexts.handle(), tagIndex.handle(), small.handle()); }, -1},
        {"find texts, result too small", [&] { return KV_FindTexts(tagTexts.handle(), tagIndex.handle(), small.handle()); }, -1},
        {"find texts, count past the texts", [&] { return KV_FindTexts(tagTexts.handle(), countPast.handle(), names.handle()); }, -1},
        {"find files, ids too small", [&] { return Del_FindFiles(records.handle(), 1, small.handle()); }, -1},
        {"drop records, not whole records", [&] { return Del_FileRecords(oddRecords.handle(), ids.handle()); }, -1},
        {"drop ids, no ids", [&] { return Del_Ids(ids.handle(), wild); }, -1},
        {"compact names, record past the names", [&] { return Del_FileNames(records.handle(), small.handle()); }, -1},
        {"compact tag texts, unterminated", [&] { return Del_TagTexts(tagIndex.handle(), tagTextsUnended.handle()); }, -1},
        {"recount styles, counts too small", [&] { return Del_RecountStyles(tagIndex.handle(), counts.handle()); }, -1},
        {"ascii only, no source", [&] { return AsciiOnly(wild, small.handle()); }, -1},
        {"find D, position past the bank", [&] { return FindD(names.handle(), int32_t(files.names.size())); }, -1},
        {"search text, start past the bank", [&] { return Comms_Search3(names.handle(), "a", int32_t(files.names.size()) + 1); }, -1},
    };
    // A call either returns its failure value or touches the protected page and crashes.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.failure) << c.what;
}

// A refused compaction or listing must be detected before anything is written, so every bank comes
// back byte for byte unchanged.
TEST(LibraryBadBanks, AFailedCompactionOrListingChangesNothing) {
    Tag tag = tagOf({{1, "kept"}, {2, "also"}});
    Bytes index = tag.index;
    // This appends a third index record, id 3, whose text offset 1000 lies far past the 10 bytes
    // of "kept" and "also".
    putInt(index, 3);
    putInt(index, 1000);  // points past the texts
    auto indexBank = bankOf(index), texts = bankOf(tag.texts);
    EXPECT_EQ(Del_TagTexts(indexBank->handle(), texts->handle()), -1);
    EXPECT_EQ(Bytes(texts->bytes(), texts->bytes() + texts->size()), tag.texts);
    EXPECT_EQ(Bytes(indexBank->bytes(), indexBank->bytes() + indexBank->size()), index);

    Files files = filesOf({{1, "a", 2, 1}, {2, "b", 2, 1}});
    // Both files are in folder 1, so there are two ids to list, but the 4-byte id bank has room
    // for one. Its -7 must survive, so the room is checked before the first id is written.
    auto records = bankOf(files.records), ids = bankOf(ints({-7}));
    EXPECT_EQ(Del_FindFiles(records->handle(), 1, ids->handle()), -1);  // two ids, room for one
    EXPECT_EQ(ids->intAt(0), -7);
}

}  // namespace
}  // namespace tarsk::test
