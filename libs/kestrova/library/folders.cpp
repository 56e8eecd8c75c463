// The folder banks: the next folder waiting for a scan, a folder by its path, and a
// folder's stored last-write time against a current one.
#include <algorithm>
#include <cctype>
#include <string>

#include "library/bank_layouts.h"

using namespace kestrova;
using namespace kestrova::library;

namespace {

constexpr uint32_t kTimeBytes = 16;

int16_t readShort(const BankView& bank, uint32_t offset) {
    int16_t value;
    std::memcpy(&value, bank.data() + offset, 2);
    return value;
}

}  // namespace

// The id of the first folder of the index (in index order) whose state is 1 (added) or
// 3 (root to scan again); 0 when none waits, or when an index record points outside the
// paths bank.
KV_EXPORT int32_t FindDir(int32_t index, int32_t paths) {
    BankView entries(index), folders(paths);
    if (!entries.valid() || !folders.valid()) return 0;
    for (uint32_t entry = 0; entry < recordCount(entries, kPairRecord); ++entry) {
        int32_t offset = entries.readInt(entry * kPairRecord + 4);
        if (!folders.holds(offset, kFolderPath)) return 0;
        uint8_t state = folders.data()[uint32_t(offset) + kFolderState];
        if (state == 1 || state == 3) return entries.readInt(entry * kPairRecord);
    }
    return 0;
}

// The id of the first folder record of a paths bank whose path equals `text`, ignoring
// case; 0 when none does or the bank's records run past its end.
KV_EXPORT int32_t DirMatch(int32_t bank, const char* text) {
    BankView folders(bank);
    if (!folders.valid() || !text) return 0;
    std::string_view wanted(text);
    for (uint32_t offset = 0; offset < folders.size();) {
        auto path = textAt(folders, int64_t(offset) + kFolderPath);
        if (!path) return 0;
        if (equalIgnoringCase(*path, wanted)) return folders.readInt(offset);
        offset += kFolderPath + uint32_t(path->size()) + 1;
    }
    return 0;
}

// Compares the last-write time stored at `offset` of the paths bank (eight int16: year,
// month, day of week, day, hour, minute, second, milliseconds; a folder record's time is at
// its offset + 8) with `time`, a text of numbers in the order year, month, day, hour,
// minute, second and optionally milliseconds, separated by anything not a digit
// ("2026-12-13 21:40:05"). 0 when they agree (milliseconds only when the text gives them),
// 1 when they differ, -1 for a time outside the bank or a text with fewer than six numbers.
KV_EXPORT int32_t Compare_Modified_Date(int32_t bank, int32_t offset, const char* time) {
    BankView folders(bank);
    if (!folders.holds(offset, kTimeBytes) || !time) return -1;
    std::vector<long> numbers;
    for (const char* at = time; *at;) {
        if (!std::isdigit(uint8_t(*at))) {
            ++at;
            continue;
        }
        long value = 0;
        for (; std::isdigit(uint8_t(*at)); ++at) value = std::min(value * 10 + (*at - '0'), 1000000L);
        numbers.push_back(value);
    }
    if (numbers.size() < 6) return -1;
    // Stored field of each number: year, month, day, hour, minute, second, milliseconds.
    constexpr uint32_t fields[] = {0, 1, 3, 4, 5, 6, 7};
    uint32_t compared = numbers.size() >= 7 ? 7 : 6;
    for (uint32_t i = 0; i < compared; ++i)
        if (readShort(folders, uint32_t(offset) + fields[i] * 2) != numbers[i]) return 1;
    return 0;
}
