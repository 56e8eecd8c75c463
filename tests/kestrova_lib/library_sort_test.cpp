// Sorting of sort banks: the player's four-character sort built of stable one-character
// passes, the whole-key sort of artist and album lists, and reversal.
#include <gtest/gtest.h>

#include <algorithm>

#include "kestrova.h"
#include "tests/kestrova_lib/library_fixture.h"

namespace tarsk::test {
namespace {

using Entries = std::vector<std::pair<int32_t, std::string>>;

// The player's list sort: lower-case, longest key limited to four, passes from there to 1.
std::vector<int32_t> fourCharacterSort(const Entries& entries, bool reverse) {
    auto bank = sortBankOf(entries);
    int32_t count = int32_t(entries.size());
    // This call lower-cases the keys in place and returns the longest key length.
    int32_t longest = Sorter_Store_Lengths(bank->handle(), count);
    EXPECT_GE(longest, 0);
    // The stable one-character passes run from the last counted position back to the first, so the
    // first character decides and later ones break ties. Keys equal in their first four
    // characters, like "Song B.mp3" and "song a.mp3", keep their input order.
    for (int32_t p = std::min(longest, 4); p >= 1; --p) EXPECT_EQ(Sorter(bank->handle(), count, p), count);
    auto values = bankOf(ints(sortedValues(*bank, count)));
    if (reverse) {
        // The values are reversed only after sorting, so (b, a, c) sorts to 2, 1, 3 and comes back
        // as 3, 1, 2.
        EXPECT_EQ(ReverseBank(values->handle(), count), count);
    }
    return intsOf(*values, count);
}

TEST(LibrarySort, FourCharacterSortIgnoresCaseAndKeepsTiesInOrder) {
    struct Case {
        const char* what;
        Entries entries;
        bool reverse;
        std::vector<int32_t> order;
    } cases[] = {
        {"names agreeing in four characters keep their order",
         {{1, "Song B.mp3"}, {2, "abba.mp3"}, {3, "song a.mp3"}, {4, "SONG"}}, false, {2, 1, 3, 4}},
        {"case ignored, shorter names first",
         {{1, "bB"}, {2, "Ba"}, {3, "b"}, {4, "A"}, {5, ""}}, false, {5, 4, 3, 2, 1}},
        {"Latin-1 capitals fold", {{1, "\xC9t\xE9"}, {2, "\xE9t\xC9"}, {3, "zz"}}, false, {3, 1, 2}},
        {"the fifth character does not count", {{1, "abcdz"}, {2, "abcda"}, {3, "ABCD"}}, false, {1, 2, 3}},
        {"reversed", {{1, "b"}, {2, "a"}, {3, "c"}}, true, {3, 1, 2}},
        {"nothing to sort", {}, false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(fourCharacterSort(c.entries, c.reverse), c.order) << c.what;
}

TEST(LibrarySort, StoreLengthsLowerCasesKeysAndGivesTheLongest) {
    // The second key is 5 bytes, so 5 is the longest. Its Latin-1 0xC0 folds to 0xE0 like the
    // ASCII capitals.
    auto bank = sortBankOf({{7, "AbC"}, {8, "\xC0XYZW"}});
    EXPECT_EQ(Sorter_Store_Lengths(bank->handle(), 2), 5);
    // The entries are 8 bytes each with the key offset in their second int, so the keys are read
    // at offsets 4 and 12.
    EXPECT_EQ(textIn(*bank, bank->intAt(4)), "abc");
    EXPECT_EQ(textIn(*bank, bank->intAt(12)), "\xE0xyzw");
}

TEST(LibrarySort, WholeKeySortIgnoresCaseAndIsStable) {
    auto bank = sortBankOf({{1, "beta"}, {2, "Alpha"}, {3, "beta (2)"}, {4, "alpha"}, {5, "Beta"}});
    // Ties keep their input order: "beta" (1) comes before "Beta" (5), and "beta (2)" sorts after
    // both.
    EXPECT_EQ(KV_SortList(bank->handle(), 5), 5);
    EXPECT_EQ(sortedValues(*bank, 5), (std::vector<int32_t>{2, 4, 1, 5, 3}));
    EXPECT_EQ(textIn(*bank, bank->intAt(4)), "Alpha");  // keys keep their spelling
}

TEST(LibrarySort, ReverseBankTurnsOnlyTheCountedValues) {
    auto bank = bankOf(ints({1, 2, 3, 4, 5}));
    // Only the first 4 values turn and the fifth stays. Counts of 1 and 0 leave the bank as it
    // was.
    EXPECT_EQ(ReverseBank(bank->handle(), 4), 4);
    EXPECT_EQ(intsOf(*bank, 5), (std::vector<int32_t>{4, 3, 2, 1, 5}));
    EXPECT_EQ(ReverseBank(bank->handle(), 1), 1);
    EXPECT_EQ(ReverseBank(bank->handle(), 0), 0);
    EXPECT_EQ(intsOf(*bank, 5), (std::vector<int32_t>{4, 3, 2, 1, 5}));
}

}  // namespace
}  // namespace tarsk::test
