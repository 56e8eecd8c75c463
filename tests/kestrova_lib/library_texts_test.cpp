// Tag texts (cleaning, the shared artist and album texts and their counted list) and
// texts in banks (the single-byte text of a file, finding a character or a text).
#include <gtest/gtest.h>

#include "kestrova.h"
#include "tests/kestrova_lib/library_fixture.h"

namespace tarsk::test {
namespace {

TEST(LibraryTexts, CleanStringTrimsAndFoldsBlanksAndControls) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  Song Title   ", "Song Title"}, {"a\t\r\nb", "a b"}, {"a   b  c", "a b c"},
        {"\x01\x7F", ""},                  {"", ""},            {"\xC9t\xE9 ", "\xC9t\xE9"},
    };
    // Tabs, carriage returns and newlines each become a space, runs of blanks become one, the ends
    // are trimmed and control bytes vanish. Latin-1 letters pass through unchanged.
    for (const Case& c : cases) EXPECT_STREQ(KV_CleanString(c.in), c.out) << c.in;
    // A null input gives an empty text, not a crash or null.
    EXPECT_STREQ(KV_CleanString(nullptr), "");
}

TEST(LibraryTexts, MatchTextFindsASharedTextIgnoringCase) {
    Tag tag = tagOf({{1, "The Band"}, {2, "Solo"}, {3, "the band"}, {4, "\xC9lan"}});
    // The index holds id and offset pairs of 8 bytes. "The Band" and "the band" share offset 0, so
    // "Solo" starts at 9 (after "The Band" and its zero) and "Élan" starts at 14.
    auto index = bankOf(tag.index), texts = bankOf(tag.texts);
    struct Case {
        const char* text;
        int32_t offset;
    } cases[] = {{"THE BAND", 0}, {"solo", 9}, {"\xE9LAN", 14}, {"the", -1}, {"", -1}};
    // Matching is whole-text and case-blind, including Latin-1 É. A prefix such as "the", or an
    // empty text, gives -1.
    for (const Case& c : cases) EXPECT_EQ(KV_MatchText(texts->handle(), index->handle(), c.text), c.offset) << c.text;
    // A text no record points at any more is not found.
    auto onlyFirst = bankOf(Bytes(tag.index.begin(), tag.index.begin() + 8));
    EXPECT_EQ(KV_MatchText(texts->handle(), onlyFirst->handle(), "solo"), -1);
}

TEST(LibraryTexts, CountedListGivesEachDistinctTextOnceWithItsFiles) {
    // Two spellings stored apart (an older library) still count as one artist.
    Bytes texts, index;
    // The texts are stored at offsets 0, 4, 9 and 14. Ids 1 and 4 share "Zed", and 2 and 6 share
    // "abba", while 3 points at "ABBA".
    for (const char* t : {"Zed", "abba", "ABBA", "Mono"}) putText(texts, t);
    for (auto [id, offset] : std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 4}, {3, 9}, {4, 0}, {5, 14}, {6, 4}}) {
        putInt(index, id);
        putInt(index, offset);
    }
    auto textBank = bankOf(texts), indexBank = bankOf(index);
    LowBank counts(6 * 8);
    // Each distinct text, ignoring case, counts once and is written as an offset and count pair:
    // Zed has 2 files, abba 3 (ids 2, 3 and 6 across both spellings) and Mono 1.
    ASSERT_EQ(KV_MatchText_MakeCount(textBank->handle(), indexBank->handle(), counts.handle()), 3);
    EXPECT_EQ(intsOf(counts, 6), (std::vector<int32_t>{0, 2, 4, 3, 14, 1}));

    auto countBank = bankOf(Bytes(counts.bytes(), counts.bytes() + 3 * 8));
    // The list gets 22 bytes per row plus room for every text, enough for each row with its count
    // suffix.
    LowBank list(3 * 22 + uint32_t(texts.size()));
    int32_t used = KV_FindTexts(textBank->handle(), countBank->handle(), list.handle());
    ASSERT_GT(used, 0);
    ASSERT_EQ(KV_SortList(list.handle(), 3), 3);
    std::vector<std::string> rows;
    // Each list row is 8 bytes with its text offset at +4, the same layout KV_SortList sorts.
    for (uint32_t i = 0; i < 3; ++i) rows.push_back(textIn(list, list.intAt(i * 8 + 4)));
    // A count is shown in brackets only when it is above 1, and the first stored spelling "abba"
    // is the one shown.
    EXPECT_EQ(rows, (std::vector<std::string>{"abba (3)", "Mono", "Zed (2)"}));
    // The used size is 3 rows of 8 bytes, the three written texts, and one more byte per row.
    EXPECT_EQ(used, int32_t(3 * 8 + std::string("Zed (2)abba (3)Mono").size() + 3));
}

TEST(LibraryTexts, AsciiOnlyNarrowsWideTextAndDropsZeros) {
    auto wide = [](const std::u16string& text, bool mark) {
        Bytes b;
        if (mark) b.insert(b.end(), {0xFF, 0xFE});
        // The bytes are written low byte first, as UTF-16LE, after an optional FF FE mark.
        for (char16_t c : text) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8)});
        return b;
    };
    struct Case {
        const char* what;
        Bytes source;
        std::string text;
    } cases[] = {
        {"wide with its mark", wide(u"Dir Folder=\"C:\\Music\"", true), "Dir Folder=\"C:\\Music\""},
        {"wide without a mark", wide(u"ab\u00E9\u4E2D", false), "ab\xE9?"},
        {"single bytes", {'a', 0, 'b', 'c', 0xE9}, "abc\xE9"},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) {
        auto source = bankOf(c.source);
        // The target is as large as the source, which always suffices because narrowing never
        // grows the text.
        LowBank target(uint32_t(c.source.size()));
        int32_t length = AsciiOnly(source->handle(), target.handle());
        ASSERT_EQ(length, int32_t(c.text.size())) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(target.bytes()), size_t(length)), c.text) << c.what;
    }
    auto source = bankOf({'a', 'b', 'c'});
    LowBank small(2);
    // When 3 single bytes are sent into a 2-byte target, the call gives -1.
    EXPECT_EQ(AsciiOnly(source->handle(), small.handle()), -1);
}

TEST(LibraryTexts, FindDAndSearchFindFromAPosition) {
    std::string data = "xDir Folder=\"a\" Dir Folder=\"b\"";
    auto bank = bankOf(Bytes(data.begin(), data.end()));
    struct FindCase {
        int32_t position, found;
    } finds[] = {{0, 1}, {1, 1}, {2, 16}, {17, -1}, {int32_t(data.size()), -1}, {-1, -1}};
    // FindD searches for the next 'D' at or after the position, here at 1 and 16. Starting at 17,
    // at the end or at -1 gives -1.
    for (const FindCase& c : finds) EXPECT_EQ(FindD(bank->handle(), c.position), c.found) << c.position;
    struct SearchCase {
        const char* text;
        int32_t start, found;
    } searches[] = {
        {"Dir Folder=", 0, 1}, {"Dir Folder=", 2, 16}, {"\"b\"", 0, 27}, {"\"b\"x", 0, -1},
        {"dir", 0, -1},        {"", 0, -1},            {"x", -1, -1},    {"x", int32_t(data.size()), -1},
    };
    // The search is case-sensitive ("dir" fails). An empty text, or a start outside the data,
    // gives -1.
    for (const SearchCase& c : searches) EXPECT_EQ(Comms_Search3(bank->handle(), c.text, c.start), c.found) << c.text << ' ' << c.start;
}

}  // namespace
}  // namespace tarsk::test
