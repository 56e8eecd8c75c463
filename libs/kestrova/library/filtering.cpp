// Lists of file ids filtered by the kinds of their files, and a list of every file.
#include <unordered_map>

#include "library/bank_layouts.h"

using namespace kestrova;
using namespace kestrova::library;

namespace {

// Type mask bits by kind: music 1, text 2, image 4, video 8, 3D 16, module 32.
constexpr int32_t kPlayable = 1 | 2 | 4 | 8 | 32, kVideo = 8;

int32_t maskBit(uint8_t kind) { return kind >= 2 && kind <= 7 ? 1 << (kind - 2) : 0; }

std::unordered_map<int32_t, int32_t> kindBitsById(const BankView& records) {
    std::unordered_map<int32_t, int32_t> bits;
    bits.reserve(recordCount(records, kFileRecord));
    for (uint32_t record = 0; record < recordCount(records, kFileRecord); ++record)
        bits.emplace(records.readInt(record * kFileRecord + kFileId),
                     maskBit(records.data()[record * kFileRecord + kFileKind]));
    return bits;
}

// Copies the ids of `source` whose kind is in `mask` to `target`, in order; the number
// copied, or -1 for a bad bank or a target smaller than the source's ids.
int32_t copyKinds(const BankView& records, const std::vector<int32_t>& source, const BankView& target, int32_t mask) {
    if (!records.valid() || !target.holds(0, int64_t(source.size()) * 4)) return -1;
    auto bits = kindBitsById(records);
    uint32_t kept = 0;
    for (int32_t id : source) {
        auto found = bits.find(id);
        if (found != bits.end() && (found->second & mask)) target.writeInt(4 * kept++, id);
    }
    return int32_t(kept);
}

int32_t copyPlayable(int32_t source, int32_t target, int32_t records, int32_t mask) {
    BankView ids(source);
    if (!ids.valid()) return -1;
    return copyKinds(BankView(records), readInts(ids), BankView(target), mask);
}

}  // namespace

// Keeps, in place and in order, those of the first `count` ids of `result` whose file's
// kind has its bit in `mask`; ids without a record go. The number kept, or -1 for a bad
// bank or a count the result does not hold.
KV_EXPORT int32_t FilterFiltypes(int32_t bank, int32_t count, int32_t mask, int32_t result) {
    BankView records(bank), ids(result);
    if (count < 0 || !ids.holds(0, int64_t(count) * 4)) return -1;
    std::vector<int32_t> candidates = readInts(ids);
    candidates.resize(size_t(count));
    return copyKinds(records, candidates, ids, mask);
}

// Writes the id of every file record, in record order, to `target`; the number written,
// or -1 for a bad bank or a target too small.
KV_EXPORT int32_t CopyFileListEntries(int32_t source, int32_t target) {
    BankView records(source), ids(target);
    uint32_t count = recordCount(records, kFileRecord);
    if (!records.valid() || !ids.holds(0, int64_t(count) * 4)) return -1;
    for (uint32_t record = 0; record < count; ++record) ids.writeInt(record * 4, records.readInt(record * kFileRecord + kFileId));
    return int32_t(count);
}

// Copies the ids of `source` (a whole bank of ids) whose files can be played (music,
// text, image, video, module; not 3D, not unknown ids) to `target`, in order, looking the
// kinds up in the file records bank `records`. The number copied, or -1 for a bad bank or
// a target smaller than the source.
KV_EXPORT int32_t CopyValidListTypeEntriesFromList(int32_t source, int32_t target, int32_t records) {
    return copyPlayable(source, target, records, kPlayable);
}

// The same without videos (for while the video player is not ready).
KV_EXPORT int32_t CopyValidListTypeEntriesFromList_NoVideo(int32_t source, int32_t target, int32_t records) {
    return copyPlayable(source, target, records, kPlayable & ~kVideo);
}
