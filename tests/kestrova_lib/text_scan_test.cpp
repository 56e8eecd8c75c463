// Line starts of a text read in chunks of every small size, so that each case also meets
// a CR, an LF or a CR LF split between chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrova.h"
#include "tests/kestrova_lib/low_bank.h"

namespace tarsk::test {
namespace {

// The line starts Text_Scan finds in `text` read `chunkSize` bytes at a time.
std::vector<int32_t> scanInChunks(const std::string& text, uint32_t chunkSize) {
    LowBank chunk(chunkSize), carry(4), offsets(chunkSize * 4);
    std::vector<int32_t> starts;
    for (size_t position = 0; position < text.size(); position += chunkSize) {
        std::string part = text.substr(position, chunkSize);
        std::memcpy(chunk.bytes(), part.data(), part.size());
        int32_t found = Text_Scan(chunk.handle(), int32_t(part.size()), carry.handle(), offsets.handle(), int32_t(position));
        EXPECT_GE(found, 0);
        for (int32_t i = 0; i < found; ++i) starts.push_back(offsets.intAt(uint32_t(i) * 4));
    }
    return starts;
}

TEST(TextScan, LineStartsWhateverTheChunkBoundaries) {
    struct Case {
        std::string text;
        std::vector<int32_t> starts;
    } cases[] = {
        {"", {}},
        {"last line without break", {0}},
        {"one\n", {0}},
        {"a\nbc\nd", {0, 2, 5}},
        {"a\r\nbc\r\nd\r\n", {0, 3, 7}},
        {"a\rb\rc", {0, 2, 4}},
        {"\n\n", {0, 1}},
        {"\r\n\r\n", {0, 2}},
        {"a\r\r\nb", {0, 2, 4}},
        {"a\n\rb", {0, 2, 3}},
        {"tab\there\n\x01x", {0, 9}},
    };
    for (const Case& c : cases)
        for (uint32_t size : {1u, 2u, 3u, 4u, 5u, 16384u})
            EXPECT_EQ(scanInChunks(c.text, size), c.starts) << "text \"" << c.text << "\" in chunks of " << size;
}

TEST(TextScan, OffsetsFollowTheFilePositionAcrossFullChunks) {
    std::string text(16384 * 2 + 10, 'x');
    text[16383] = '\r';  // its LF opens the next chunk
    text[16384] = '\n';
    text[20000] = '\n';
    EXPECT_EQ(scanInChunks(text, 16384), (std::vector<int32_t>{0, 16385, 20001}));
}

TEST(TextScan, RefusesBanksTooSmallForTheChunk) {
    LowBank chunk(8), carry(4), offsets(8 * 4), smallOffsets(8 * 4 - 1), noCarry(3);
    EXPECT_EQ(Text_Scan(chunk.handle(), 8, carry.handle(), smallOffsets.handle(), 0), -1);
    EXPECT_EQ(Text_Scan(chunk.handle(), 9, carry.handle(), offsets.handle(), 0), -1);
    EXPECT_EQ(Text_Scan(chunk.handle(), 8, noCarry.handle(), offsets.handle(), 0), -1);
    EXPECT_EQ(Text_Scan(chunk.handle(), 8, carry.handle(), offsets.handle(), -1), -1);
}

}  // namespace
}  // namespace tarsk::test
