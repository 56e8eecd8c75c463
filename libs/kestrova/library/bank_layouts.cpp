/*
 * Reads the library bank layouts through BankView, checking bounds before each read. TextTable's
 * constructor checks the header and final zero once, so text() can then build views from slot
 * offsets directly. sortBankValid checks a sort bank the same way.
 */
#include "library/bank_layouts.h"

#include <cstring>

namespace kestrova::library {

std::optional<std::string_view> textAt(const BankView& bank, int64_t offset) {
    if (!bank.holds(offset, 1)) return std::nullopt;
    const char* start = reinterpret_cast<const char*>(bank.data()) + offset;
    // The search stops at the bank's end; holds(offset, 1) keeps the remaining length above zero.
    const void* end = std::memchr(start, 0, bank.size() - size_t(offset));
    if (!end) return std::nullopt;
    return std::string_view(start, size_t(static_cast<const char*>(end) - start));
}

std::vector<int32_t> readInts(const BankView& bank) {
    std::vector<int32_t> values(bank.size() / 4);
    // Trailing bytes past a multiple of four are ignored: a 10-byte bank yields two values.
    if (!values.empty()) std::memcpy(values.data(), bank.data(), values.size() * 4);
    return values;
}

TextTable::TextTable(int32_t handle) : bank_(handle) {
    if (!bank_.holds(0, 4)) return;
    int32_t slots = bank_.readInt(0);
    if (slots < 0 || !bank_.holds(4, int64_t(slots) * 4)) return;
    slots_ = uint32_t(slots);
    // A final zero byte makes any slot text read by text() end inside the bank.
    valid_ = bank_.size() == areaStart() || bank_.data()[bank_.size() - 1] == 0;
}

std::string_view TextTable::text(int64_t id) const {
    if (id < 1 || id > int64_t(slots_)) return {};
    int32_t offset = bank_.readInt(uint32_t(id) * 4);
    // A slot offset of 0 lies below areaStart, so a slot without text gives empty.
    if (offset < int64_t(areaStart()) || uint32_t(offset) >= bank_.size()) return {};
    return std::string_view(reinterpret_cast<const char*>(bank_.data()) + offset);
}

bool sortBankValid(const BankView& bank, int32_t count) {
    if (count < 0 || !bank.holds(0, int64_t(count) * kPairRecord)) return false;
    if (count == 0) return true;
    uint32_t keys = uint32_t(count) * kPairRecord;
    // The key area must be non-empty and end in zero, so every key text terminates.
    if (bank.size() <= keys || bank.data()[bank.size() - 1] != 0) return false;
    for (uint32_t record = 0; record < uint32_t(count); ++record) {
        int32_t key = bank.readInt(record * kPairRecord + 4);
        if (key < int64_t(keys) || uint32_t(key) >= bank.size()) return false;
    }
    return true;
}

}  // namespace kestrova::library
