// Removing a folder's files from the library banks. The library cannot resize a bank, so
// each function compacts in place and gives the new size in bytes for the program to
// resize to (the bytes past it are left as they were). In order: Del_FindFiles lists the
// folder's file ids; Del_FileRecords, Del_Ids and Del_TagRecords drop those ids from the
// file records, the kind lists (and list entries) and the tag and year/style records;
// Del_FileNames and Del_TagTexts then drop the texts no record points at any more;
// Del_RecountStyles recounts the files per style.
#include <algorithm>
#include <cstring>

#include "library/bank_layouts.h"

using namespace kestrova;
using namespace kestrova::library;

namespace {

constexpr uint32_t kStyles = 148, kUnknownStyle = 12;

std::vector<int32_t> sortedIds(const BankView& ids) {
    std::vector<int32_t> values = readInts(ids);
    std::sort(values.begin(), values.end());
    return values;
}

bool listed(const std::vector<int32_t>& sorted, int32_t id) { return std::binary_search(sorted.begin(), sorted.end(), id); }

// Keeps the records of `size` bytes whose int32 at `idAt` is not among `ids`; the new
// size, or -1 for a bad bank or one that is not whole records.
int32_t dropRecords(int32_t bank, int32_t idsBank, uint32_t size, uint32_t idAt) {
    BankView records(bank), ids(idsBank);
    if (!records.valid() || !ids.valid() || records.size() % size) return -1;
    std::vector<int32_t> gone = sortedIds(ids);
    uint32_t kept = 0;
    for (uint32_t record = 0; record < records.size() / size; ++record) {
        if (listed(gone, records.readInt(record * size + idAt))) continue;
        if (kept != record) std::memmove(records.data() + kept * size, records.data() + record * size, size);
        ++kept;
    }
    return int32_t(kept * size);
}

// Rewrites `texts` to hold only the texts the records point at (shared texts stay shared,
// in their old order) and the records' offsets to match; the new size, or -1 (nothing
// changed) when a record points outside the texts or the records are not whole.
int32_t compactTexts(int32_t recordsBank, uint32_t size, uint32_t offsetAt, int32_t textsBank) {
    BankView records(recordsBank), texts(textsBank);
    if (!records.valid() || !texts.valid() || records.size() % size) return -1;
    uint32_t count = records.size() / size;
    std::vector<int32_t> offsets(count);
    for (uint32_t record = 0; record < count; ++record) {
        offsets[record] = records.readInt(record * size + offsetAt);
        if (!textAt(texts, offsets[record])) return -1;
    }
    std::vector<int32_t> starts = offsets;
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<uint8_t> packed;
    std::vector<int32_t> moved(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        moved[i] = int32_t(packed.size());
        auto text = *textAt(texts, starts[i]);
        packed.insert(packed.end(), text.begin(), text.end());
        packed.push_back(0);
    }
    for (uint32_t record = 0; record < count; ++record) {
        size_t at = size_t(std::lower_bound(starts.begin(), starts.end(), offsets[record]) - starts.begin());
        records.writeInt(record * size + offsetAt, moved[at]);
    }
    if (!packed.empty()) std::memcpy(texts.data(), packed.data(), packed.size());
    return int32_t(packed.size());
}

}  // namespace

// Writes to `ids` the ids of the file records whose folder is `folder`, in record order;
// their number, or -1 for a bad bank or an ids bank too small.
KV_EXPORT int32_t Del_FindFiles(int32_t records, int32_t folder, int32_t ids) {
    BankView files(records), out(ids);
    if (!files.valid() || !out.valid()) return -1;
    std::vector<int32_t> found;
    for (uint32_t record = 0; record < recordCount(files, kFileRecord); ++record)
        if (files.readInt(record * kFileRecord + kFileFolder) == folder) found.push_back(files.readInt(record * kFileRecord + kFileId));
    if (!out.holds(0, int64_t(found.size()) * 4)) return -1;
    for (uint32_t i = 0; i < found.size(); ++i) out.writeInt(i * 4, found[i]);
    return int32_t(found.size());
}

// Drops the file records of the ids (a whole bank of int32); the records bank's new size.
KV_EXPORT int32_t Del_FileRecords(int32_t records, int32_t ids) { return dropRecords(records, ids, kFileRecord, kFileId); }

// Drops the ids from a bank of int32 ids (a kind list, a list's entries); its new size.
KV_EXPORT int32_t Del_Ids(int32_t bank, int32_t ids) { return dropRecords(bank, ids, 4, 0); }

// Drops the 8-byte records {file id, ...} of the ids from a tag index or the year/style
// records; the bank's new size.
KV_EXPORT int32_t Del_TagRecords(int32_t bank, int32_t ids) { return dropRecords(bank, ids, kPairRecord, 0); }

// Compacts the names bank to the names the file records point at; its new size.
KV_EXPORT int32_t Del_FileNames(int32_t records, int32_t names) { return compactTexts(records, kFileRecord, kFileName, names); }

// Compacts a tag's texts to those its index records point at; the texts bank's new size.
KV_EXPORT int32_t Del_TagTexts(int32_t index, int32_t texts) { return compactTexts(index, kPairRecord, 4, texts); }

// Counts the files of each of the 148 styles from the year/style records {file id, int16
// year, int16 style} into `counts` (148 int32; a style outside 0..147 counts as 12). The
// number of records counted, or -1 for a bad bank or counts smaller than 592 bytes.
KV_EXPORT int32_t Del_RecountStyles(int32_t yearstyle, int32_t counts) {
    BankView records(yearstyle), out(counts);
    if (!records.valid() || !out.holds(0, kStyles * 4)) return -1;
    std::vector<int32_t> tally(kStyles);
    uint32_t count = recordCount(records, kPairRecord);
    for (uint32_t record = 0; record < count; ++record) {
        int16_t style;
        std::memcpy(&style, records.data() + record * kPairRecord + 6, 2);
        ++tally[style >= 0 && uint32_t(style) < kStyles ? uint32_t(style) : kUnknownStyle];
    }
    for (uint32_t style = 0; style < kStyles; ++style) out.writeInt(style * 4, tally[style]);
    return int32_t(count);
}
