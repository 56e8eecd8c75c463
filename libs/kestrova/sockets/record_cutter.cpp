/*
 * Writes and checks the 4-byte record header, and reassembles records in partial_. First the
 * header bytes are gathered; a valid header then sets expected_ to the whole length, header
 * included, and bytes are gathered up to it. The finished record moves to the output and the
 * cutter starts over.
 */
#include "sockets/record_cutter.h"

#include <algorithm>

namespace kestrova::sockets {

namespace {

// Example: length 300 gives bytes 0x2C, 0x01, 0x00 and check 0xA5^0x2C^0x01^0x00 = 0x88.
uint8_t headerCheck(const uint8_t* length) { return uint8_t(0xA5 ^ length[0] ^ length[1] ^ length[2]); }

}  // namespace

void writeRecordHeader(uint8_t* record, uint32_t length) {
    record[0] = uint8_t(length);
    record[1] = uint8_t(length >> 8);
    record[2] = uint8_t(length >> 16);
    record[3] = headerCheck(record);
}

uint32_t announcedLength(const uint8_t* header) {
    if (header[3] != headerCheck(header)) return 0;
    uint32_t length = header[0] | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16;
    return length >= kSmallestRecord && length <= kLargestRecord ? length : 0;
}

RecordCutter::Result RecordCutter::feed(const uint8_t* data, size_t size, std::deque<Record>& out) {
    while (!refused_ && size > 0) {
        size_t wanted = expected_ ? expected_ - partial_.size() : kHeaderSize - partial_.size();
        size_t taken = std::min(wanted, size);
        partial_.insert(partial_.end(), data, data + taken);
        data += taken;
        size -= taken;
        // A chunk that ends early leaves partial_ as it is, and the next feed resumes from the
        // same expected_.
        if (taken < wanted) break;
        if (!expected_) {
            expected_ = announcedLength(partial_.data());
            if (!expected_) {
                refused_ = true;
                drop();
            }
            continue;
        }
        out.push_back(std::move(partial_));
        drop();
    }
    return refused_ ? Result::Refused : Result::Fine;
}

void RecordCutter::drop() {
    partial_ = Record{};
    expected_ = 0;
}

}  // namespace kestrova::sockets
