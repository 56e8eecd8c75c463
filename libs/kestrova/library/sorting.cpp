// Sorting of sort banks (records {value, key offset} followed by their key texts): the
// stable pass by one key character, the whole-key sort, and reversal of a list of ids.
#include <algorithm>
#include <array>
#include <cstring>

#include "library/bank_layouts.h"

using namespace kestrova;
using namespace kestrova::library;

namespace {

struct SortRecord {
    int32_t value, key;
};

std::vector<SortRecord> readRecords(const BankView& bank, int32_t count) {
    std::vector<SortRecord> records(static_cast<size_t>(count));
    if (count) std::memcpy(records.data(), bank.data(), records.size() * sizeof(SortRecord));
    return records;
}

void writeRecords(const BankView& bank, const std::vector<SortRecord>& records) {
    if (!records.empty()) std::memcpy(bank.data(), records.data(), records.size() * sizeof(SortRecord));
}

const uint8_t* keyOf(const BankView& bank, const SortRecord& record) { return bank.data() + record.key; }

}  // namespace

// Lower-cases the key texts in place and gives the length of the longest key; -1 for a
// bad sort bank.
KV_EXPORT int32_t Sorter_Store_Lengths(int32_t bank, int32_t count) {
    BankView view(bank);
    if (!sortBankValid(view, count)) return -1;
    for (uint32_t at = uint32_t(count) * kPairRecord; at < view.size(); ++at) view.data()[at] = foldLatin1(view.data()[at]);
    size_t longest = 0;
    for (const SortRecord& record : readRecords(view, count))
        longest = std::max(longest, std::strlen(reinterpret_cast<const char*>(keyOf(view, record))));
    return int32_t(longest);
}

// One stable pass: orders the records by the key character at 1-based `position`, ignoring
// case (a shorter key counts as byte 0, so it comes first). Passes from the last position down to 1 order the
// records by their first characters. The count, or -1 for a bad bank or position.
KV_EXPORT int32_t Sorter(int32_t bank, int32_t count, int32_t position) {
    BankView view(bank);
    if (!sortBankValid(view, count) || position < 1) return -1;
    std::vector<SortRecord> records = readRecords(view, count);
    auto byteAt = [&](const SortRecord& record) -> uint8_t {
        const uint8_t* key = keyOf(view, record);
        for (int32_t i = 0; i < position - 1; ++i)
            if (key[i] == 0) return 0;
        return foldLatin1(key[position - 1]);
    };
    std::array<uint32_t, 257> starts{};
    std::vector<uint8_t> bytes(records.size());
    for (size_t i = 0; i < records.size(); ++i) ++starts[size_t((bytes[i] = byteAt(records[i]))) + 1];
    for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    std::vector<SortRecord> sorted(records.size());
    for (size_t i = 0; i < records.size(); ++i) sorted[starts[bytes[i]]++] = records[i];
    writeRecords(view, sorted);
    return count;
}

// Orders the records by their whole keys, ignoring case, ties keeping their order. The
// count, or -1 for a bad bank.
KV_EXPORT int32_t KV_SortList(int32_t bank, int32_t count) {
    BankView view(bank);
    if (!sortBankValid(view, count)) return -1;
    std::vector<SortRecord> records = readRecords(view, count);
    std::stable_sort(records.begin(), records.end(), [&](const SortRecord& a, const SortRecord& b) {
        const uint8_t *x = keyOf(view, a), *y = keyOf(view, b);
        for (;; ++x, ++y) {
            uint8_t p = foldLatin1(*x), q = foldLatin1(*y);
            if (p != q) return p < q;
            if (p == 0) return false;
        }
    });
    writeRecords(view, records);
    return count;
}

// Reverses the order of the first `count` int32 values of the bank. The count, or -1 when
// the bank does not hold them.
KV_EXPORT int32_t ReverseBank(int32_t bank, int32_t count) {
    BankView view(bank);
    if (count < 0 || !view.holds(0, int64_t(count) * 4)) return -1;
    for (uint32_t low = 0, high = uint32_t(count); low + 1 < high; ++low, --high) {
        int32_t a = view.readInt(low * 4), b = view.readInt((high - 1) * 4);
        view.writeInt(low * 4, b);
        view.writeInt((high - 1) * 4, a);
    }
    return count;
}
