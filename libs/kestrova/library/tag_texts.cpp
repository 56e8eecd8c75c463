// The shared tag texts (artists, albums): a text's place among them, and the list of
// distinct texts with the number of files of each, ready to sort and show.
#include <string>
#include <unordered_map>

#include "library/bank_layouts.h"

using namespace kestrova;
using namespace kestrova::library;

namespace {

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(foldLatin1(uint8_t(c)));
    return out;
}

// The text offsets of the index records, in order; nothing when a record's text is not a
// terminated text inside the texts bank.
std::optional<std::vector<int32_t>> indexedOffsets(const BankView& texts, const BankView& index) {
    if (!texts.valid() || !index.valid()) return std::nullopt;
    std::vector<int32_t> offsets;
    offsets.reserve(recordCount(index, kPairRecord));
    for (uint32_t record = 0; record < recordCount(index, kPairRecord); ++record) {
        int32_t offset = index.readInt(record * kPairRecord + 4);
        if (!textAt(texts, offset)) return std::nullopt;
        offsets.push_back(offset);
    }
    return offsets;
}

}  // namespace

// The offset in `bank` (a tag's texts) of the first text, among those the records of
// `table` (the tag's {file id, text offset} index) point at, that equals `text` ignoring
// case; -1 when none does, a record points outside the texts or the texts do not end with
// a zero. Runs once per tagged file added, so it stops at the first differing character.
KV_EXPORT int32_t KV_MatchText(int32_t bank, int32_t table, const char* text) {
    BankView texts(bank), index(table);
    if (!texts.valid() || !index.valid() || !text) return -1;
    uint32_t records = recordCount(index, kPairRecord);
    if (records && (texts.size() == 0 || texts.data()[texts.size() - 1] != 0)) return -1;
    const uint8_t* wanted = reinterpret_cast<const uint8_t*>(text);
    int32_t last = -1;
    for (uint32_t record = 0; record < records; ++record) {
        int32_t offset = index.readInt(record * kPairRecord + 4);
        if (offset == last) continue;
        if (offset < 0 || uint32_t(offset) >= texts.size()) return -1;
        last = offset;
        const uint8_t *a = texts.data() + offset, *b = wanted;
        while (*a && foldLatin1(*a) == foldLatin1(*b)) ++a, ++b;
        if (*a == 0 && *b == 0) return offset;
    }
    return -1;
}

// Counts the files of each distinct text (ignoring case) of `bank` that the records of
// `table` point at: `result` receives 8-byte records {int32 text offset (of the first
// spelling met), int32 number of records}, in order of first appearance. The number of
// records written, or -1 for a bad bank or a result too small.
KV_EXPORT int32_t KV_MatchText_MakeCount(int32_t bank, int32_t table, int32_t result) {
    BankView texts(bank), index(table), counts(result);
    auto offsets = indexedOffsets(texts, index);
    if (!offsets || !counts.valid()) return -1;
    std::unordered_map<std::string, uint32_t> place;
    std::vector<std::pair<int32_t, int32_t>> distinct;
    for (int32_t offset : *offsets) {
        auto [found, added] = place.emplace(folded(*textAt(texts, offset)), uint32_t(distinct.size()));
        if (added) distinct.push_back({offset, 0});
        ++distinct[found->second].second;
    }
    if (!counts.holds(0, int64_t(distinct.size()) * kPairRecord)) return -1;
    for (uint32_t i = 0; i < distinct.size(); ++i) {
        counts.writeInt(i * kPairRecord, distinct[i].first);
        counts.writeInt(i * kPairRecord + 4, distinct[i].second);
    }
    return int32_t(distinct.size());
}

// Builds from `table` (the whole bank of KV_MatchText_MakeCount records) a sort bank in
// `result`: one record {int32 number of files, int32 key offset} per count record, then
// the list texts, each the text of `bank` followed by " (n)" when n is more than 1. Ready
// for KV_SortList; a result of records * 22 + BankSize(texts) bytes always suffices. The
// bytes used, or -1 for a bad bank or a result too small.
KV_EXPORT int32_t KV_FindTexts(int32_t bank, int32_t table, int32_t result) {
    BankView texts(bank), counts(table), out(result);
    if (!texts.valid() || !counts.valid() || !out.valid()) return -1;
    uint32_t records = recordCount(counts, kPairRecord);
    std::string keys;
    std::vector<int32_t> keyAt(records);
    for (uint32_t i = 0; i < records; ++i) {
        auto text = textAt(texts, counts.readInt(i * kPairRecord));
        if (!text) return -1;
        int32_t files = counts.readInt(i * kPairRecord + 4);
        keyAt[i] = int32_t(records * kPairRecord + keys.size());
        keys.append(*text);
        if (files > 1) keys += " (" + std::to_string(files) + ")";
        keys.push_back('\0');
    }
    int64_t used = int64_t(records) * kPairRecord + int64_t(keys.size());
    if (!out.holds(0, used)) return -1;
    for (uint32_t i = 0; i < records; ++i) {
        out.writeInt(i * kPairRecord, counts.readInt(i * kPairRecord + 4));
        out.writeInt(i * kPairRecord + 4, keyAt[i]);
    }
    if (!keys.empty()) std::memcpy(out.data() + records * kPairRecord, keys.data(), keys.size());
    return int32_t(used);
}
