// The media library's bank layouts as the library-bank functions read them, and the
// checked views they share: every record, offset and text is proven inside its bank
// before it is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "program_memory.h"

namespace kestrova::library {

// File records: 24 bytes {size low, size high, kind byte, 3 zero, id, name offset, folder id}.
constexpr uint32_t kFileRecord = 24, kFileKind = 8, kFileId = 12, kFileName = 16, kFileFolder = 20;
// Folder records in the paths bank: {id, state byte, 3 zero, 8 int16 time, path, 0}.
constexpr uint32_t kFolderState = 4, kFolderPath = 24;
// Tag indexes and the folder index: 8 bytes {id, offset}.
constexpr uint32_t kPairRecord = 8;

// Latin-1 lower case.
inline uint8_t foldLatin1(uint8_t c) {
    bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return upper ? uint8_t(c + 32) : c;
}

inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldLatin1(uint8_t(a[i])) != foldLatin1(uint8_t(b[i]))) return false;
    return true;
}

// The zero-terminated text at `offset`, or nothing when the offset is outside the bank
// or no zero ends the text inside it.
std::optional<std::string_view> textAt(const BankView& bank, int64_t offset);

// The number of whole records of `size` bytes in the bank.
inline uint32_t recordCount(const BankView& bank, uint32_t size) { return bank.size() / size; }

// The int32 values of a bank of ids (its whole size, in fours).
std::vector<int32_t> readInts(const BankView& bank);

// A text table: int32 slot count n, n int32 slot offsets (0 = no text), then the text
// area (a copy of a texts bank) whose last byte is zero, so every slot's text ends
// inside the bank.
class TextTable {
public:
    explicit TextTable(int32_t handle);
    bool valid() const { return valid_; }
    uint32_t slots() const { return slots_; }
    uint32_t areaStart() const { return 4 + 4 * slots_; }
    const BankView& bank() const { return bank_; }
    // The text of a slot (1-based id), empty when the slot has none.
    std::string_view text(int64_t id) const;

private:
    BankView bank_;
    uint32_t slots_ = 0;
    bool valid_ = false;
};

// A sort bank: `count` 8-byte records {int32 value, int32 key offset} followed by the key
// texts; every key offset lies after the records and the bank's last byte is zero.
bool sortBankValid(const BankView& bank, int32_t count);

}  // namespace kestrova::library
