// The media library's file records: finding a file's 24-byte record by its id in the
// records bank (ids at offset 12, ascending in the order the files were added).
#include "program_memory.h"

using namespace kestrova;

namespace {

constexpr uint32_t kRecordSize = 24, kIdOffset = 12;
// The byte offset of the record the last search found, -1 when it found none.
thread_local int32_t foundOffset = -1;

int32_t recordId(const BankView& records, uint32_t record) { return records.readInt(record * kRecordSize + kIdOffset); }

}  // namespace

// Looks for the record of file `id`: 1 when found (GetOffset() then gives its byte offset
// in the bank), 0 when the id is unknown or the bank is not a bank.
KV_EXPORT int32_t GetFileEntry(int32_t records, int32_t id) {
    foundOffset = -1;
    BankView view(records);
    if (!view.valid() || id <= 0) return 0;
    uint32_t count = view.size() / kRecordSize;
    // Ids ascend: a binary search, then a scan should a bank ever hold them out of order.
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (recordId(view, middle) < id) low = middle + 1; else high = middle;
    }
    if (low < count && recordId(view, low) == id) {
        foundOffset = int32_t(low * kRecordSize);
        return 1;
    }
    for (uint32_t record = 0; record < count; ++record)
        if (recordId(view, record) == id) {
            foundOffset = int32_t(record * kRecordSize);
            return 1;
        }
    return 0;
}

KV_EXPORT int32_t GetOffset() { return foundOffset; }
