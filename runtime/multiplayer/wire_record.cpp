// Session record encoding and the checked record and payload readers.
#include "runtime/multiplayer/wire_record.h"

#include <algorithm>
#include <cstring>

namespace tarsk::multiplayer {

// Writes the value least significant byte first, so the encoding does not depend on the machine's
// byte order.
void putInt32(char* at, int32_t value) {
    uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; ++i) at[i] = char((bits >> (8 * i)) & 0xFF);
}

int32_t getInt32(const char* at) {
    uint32_t bits = 0;
    // Each byte goes through uint8_t before widening, so a byte of 0x80 or more does not
    // sign-extend over the higher bits.
    for (int i = 0; i < 4; ++i) bits |= uint32_t(uint8_t(at[i])) << (8 * i);
    return int32_t(bits);
}

namespace {

// A buffer emptied while this big is given back rather than kept for the next record.
constexpr size_t kKeptCapacity = 1u << 20;

}  // namespace

// Header layout: the kind in byte 0, the argument in bytes 1 to 4, then the data size in bytes 5
// to 8; sizes beyond 32 bits are truncated.
void putRecordHeader(char* header, RecordKind kind, int32_t argument, size_t dataSize) {
    header[0] = char(kind);
    putInt32(header + 1, argument);
    putInt32(header + 5, int32_t(uint32_t(dataSize)));
}

void appendRecord(std::string& out, RecordKind kind, int32_t argument, std::string_view data) {
    char header[kRecordHeaderSize];
    putRecordHeader(header, kind, argument, data.size());
    out.append(header, sizeof header);
    out.append(data);
}

// Returns space for at least `size` more bytes after the unread ones. It first slides the unread
// bytes to the front, and only grows when that is still too little. Example: capacity 8, start 6,
// end 8, size 5 compacts to end 2, leaving 6 bytes free.
char* RecordReader::room(size_t size, size_t& available) {
    if (capacity_ - end_ < size && start_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (capacity_ - end_ < size) {
        // Growth at least doubles, so repeated small feeds copy a linear number of bytes overall.
        size_t capacity = std::max(2 * capacity_, end_ + size);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (end_) std::memcpy(grown.get(), buffer_.get(), end_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    available = capacity_ - end_;
    return buffer_.get() + end_;
}

void RecordReader::commit(size_t count) {
    // Once malformed the buffer has been released, so a late commit must not advance end_.
    if (!malformed_) end_ += count;
}

void RecordReader::feed(const char* bytes, size_t count) {
    if (malformed_ || count == 0) return;
    size_t available;
    std::memcpy(room(count, available), bytes, count);
    commit(count);
}

void RecordReader::release() {
    buffer_.reset();
    capacity_ = start_ = end_ = 0;
}

RecordReader::Status RecordReader::next(Record& record) {
    if (malformed_) return Status::Malformed;
    size_t available = end_ - start_;
    if (available < kRecordHeaderSize) return Status::NeedMore;
    const char* header = buffer_.get() + start_;
    uint8_t kind = uint8_t(header[0]);
    uint32_t length = uint32_t(getInt32(header + 5));
    // Kind and length are checked from the header alone, so an oversized length is refused before
    // its data is ever buffered.
    if (kind == 0 || kind > kLastRecordKind || length > limit_) {
        malformed_ = true;
        release();
        return Status::Malformed;
    }
    if (available - kRecordHeaderSize < length) return Status::NeedMore;
    record.kind = RecordKind(kind);
    record.argument = getInt32(header + 1);
    record.data.assign(header + kRecordHeaderSize, length);
    start_ += kRecordHeaderSize + length;
    // Resetting to zero when everything is consumed lets the next feed start at the front without
    // a memmove.
    if (start_ == end_) {
        if (capacity_ > kKeptCapacity) release();
        start_ = end_ = 0;
    }
    return Status::Ready;
}

PayloadWriter& PayloadWriter::int32(int32_t value) {
    char bytes[4];
    putInt32(bytes, value);
    bytes_.append(bytes, 4);
    return *this;
}

PayloadWriter& PayloadWriter::text(std::string_view value) {
    int32(int32_t(uint32_t(value.size())));
    bytes_.append(value);
    return *this;
}

bool PayloadReader::int32(int32_t& value) {
    if (rest_.size() < 4) return false;
    value = getInt32(rest_.data());
    rest_.remove_prefix(4);
    return true;
}

bool PayloadReader::text(std::string& value) {
    int32_t length;
    // A negative length or one longer than the remaining bytes fails the read.
    if (!int32(length) || length < 0 || size_t(length) > rest_.size()) return false;
    value.assign(rest_.data(), size_t(length));
    rest_.remove_prefix(size_t(length));
    return true;
}

bool PayloadReader::count(int32_t& value, size_t entrySize) {
    // Bounds the count by the bytes left, so each entry needs at least entrySize bytes: 10 bytes
    // left and entrySize 4 allow at most 2 entries.
    return int32(value) && value >= 0 && size_t(value) <= rest_.size() / entrySize;
}

}  // namespace tarsk::multiplayer
