// Records on the friends' TCP streams: each starts with a 4-byte header the library
// writes (bytes 0..2 the record's whole length, little-endian; byte 3 a check of those
// three bytes), then the record type, then the payload. The cutter turns received bytes
// back into records and refuses a stream at the first header that lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kestrova::sockets {

constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kSmallestRecord = kHeaderSize + 1;  // header and type
constexpr uint32_t kLargestRecord = 131072 - 4;        // a 131072-byte record bank less its length word

using Record = std::vector<uint8_t>;

// Fills bytes 0..3 of a record of `length` bytes (kSmallestRecord..kLargestRecord).
void writeRecordHeader(uint8_t* record, uint32_t length);

// The length a header announces, or 0 when its check fails or the length is out of range.
uint32_t announcedLength(const uint8_t* header);

class RecordCutter {
public:
    enum class Result { Fine, Refused };

    // Appends the records completed by `data` to `out`. Once refused, every later call is
    // refused too and nothing more is cut.
    Result feed(const uint8_t* data, size_t size, std::deque<Record>& out);

    // Bytes held of the record not yet complete.
    size_t partialBytes() const { return partial_.size(); }
    // Forgets the incomplete record (the stream has ended).
    void drop();

private:
    Record partial_;
    uint32_t expected_ = 0;  // the partial record's length once its header is in
    bool refused_ = false;
};

}  // namespace kestrova::sockets
