// The record reader against whole, split, truncated, oversized and random input.
#include <gtest/gtest.h>

#include <random>

#include "runtime/multiplayer/wire_record.h"

namespace tarsk::multiplayer {
namespace {

using Status = RecordReader::Status;

// Feeding one byte at a time and draining every ready record after each byte must still produce
// exactly the three records, whole.
TEST(WireRecord, RecordsSplitAtEveryByteComeOutWhole) {
    std::string stream;
    appendRecord(stream, RecordKind::Message, 1, std::string(9, 'x') + "payload");
    appendRecord(stream, RecordKind::HostChanged, -7);
    // The Players payload is a count of 1, then id 65537 (peer 1 << 16 | 1), then the name "Ann".
    appendRecord(stream, RecordKind::Players, 0, PayloadWriter().int32(1).int32(65537).text("Ann").bytes());
    RecordReader reader;
    std::vector<Record> records;
    Record record;
    for (char byte : stream) {
        reader.feed(&byte, 1);
        while (reader.next(record) == Status::Ready) records.push_back(record);
    }
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, RecordKind::Message);
    EXPECT_EQ(records[0].data, std::string(9, 'x') + "payload");
    EXPECT_EQ(records[1].argument, -7);
    EXPECT_TRUE(records[1].data.empty());
    PayloadReader players(records[2].data);
    int32_t count, id;
    std::string name;
    ASSERT_TRUE(players.count(count, 8) && players.int32(id) && players.text(name));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(id, 65537);
    EXPECT_EQ(name, "Ann");
    EXPECT_TRUE(players.atEnd());
}

// After a bad header the reader stays Malformed, even once a valid record is fed behind it.
TEST(WireRecord, BadHeadersAreMalformedForGood) {
    struct Case {
        const char* what;
        uint8_t kind;
        uint32_t length;
    };
    for (Case bad : {Case{"kind 0", 0, 0}, Case{"unknown kind", kLastRecordKind + 1, 0},
                     Case{"over the limit", uint8_t(RecordKind::Message), kMaxRecordData + 1},
                     Case{"negative length", uint8_t(RecordKind::Message), 0xFFFFFFFFu}}) {
        // Only the kind byte is set; the argument stays zero and the length goes in at offset 5.
        char header[kRecordHeaderSize] = {char(bad.kind)};
        // A length of 0xFFFFFFFF becomes -1 as an int32.
        putInt32(header + 5, int32_t(bad.length));
        RecordReader reader;
        reader.feed(header, sizeof header);
        Record record;
        EXPECT_EQ(reader.next(record), Status::Malformed) << bad.what;
        std::string good;
        appendRecord(good, RecordKind::HostChanged, 1);
        reader.feed(good.data(), good.size());
        EXPECT_EQ(reader.next(record), Status::Malformed) << bad.what;
    }
}

TEST(WireRecord, TruncatedRecordsWaitAndLargeAnnouncedLengthsAllocateNothingUpFront) {
    std::string stream;
    appendRecord(stream, RecordKind::Message, 0, std::string(1000, 'm'));
    // Cuts at 0, 97, 194 and so on up to 970, all shorter than the 9-byte header plus 1000 bytes
    // of data, so each reader must wait for more.
    for (size_t cut = 0; cut < stream.size(); cut += 97) {
        RecordReader reader;
        reader.feed(stream.data(), cut);
        Record record;
        EXPECT_EQ(reader.next(record), Status::NeedMore) << cut;
    }
    // A header announcing the largest allowed data must not make the reader reserve that much
    // before the bytes arrive.
    char header[kRecordHeaderSize] = {char(RecordKind::Message)};
    putInt32(header + 5, int32_t(kMaxRecordData));
    RecordReader reader;
    reader.feed(header, sizeof header);
    Record record;
    EXPECT_EQ(reader.next(record), Status::NeedMore);
    EXPECT_LT(record.data.capacity(), 1024u);
}

// Each reader is refused: a count of 3 with data for one entry, a count of -1, a text length of
// 100 with 5 bytes after it, and an int32 with only 2 bytes.
TEST(WireRecord, PayloadCountsAndLengthsBeyondTheDataAreRefused) {
    std::string tooMany = PayloadWriter().int32(3).int32(1).text("a").bytes();
    int32_t count;
    EXPECT_FALSE(PayloadReader(tooMany).count(count, 8));
    std::string negative = PayloadWriter().int32(-1).bytes();
    EXPECT_FALSE(PayloadReader(negative).count(count, 8));
    std::string longText = PayloadWriter().int32(100).bytes() + "short";
    std::string text;
    EXPECT_FALSE(PayloadReader(longText).text(text));
    std::string shortInt("\x01\x02", 2);
    int32_t value;
    EXPECT_FALSE(PayloadReader(shortInt).int32(value));
}

// The fixed seed repeats the same 2000 inputs of 0 to 63 bytes each run; on odd rounds the first
// byte is a known kind from 1 to kLastRecordKind. Any record that comes out cannot hold more data
// than was fed.
TEST(WireRecord, RandomBytesNeverCrashAndEndInMalformedOrWaiting) {
    std::mt19937 random(31);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 64, '\0');
        for (char& byte : bytes) byte = char(random());
        if (round % 2) bytes[0] = char(1 + random() % kLastRecordKind);  // mostly a known kind
        RecordReader reader;
        reader.feed(bytes.data(), bytes.size());
        Record record;
        while (reader.next(record) == Status::Ready) ASSERT_LE(record.data.size(), bytes.size());
    }
}

}  // namespace
}  // namespace tarsk::multiplayer
