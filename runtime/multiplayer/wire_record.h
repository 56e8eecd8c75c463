// Session records on the wire: a 9-byte header (kind byte, 32-bit argument, 32-bit data
// length, little-endian) and then the data. Every peer is taken as hostile: the reader
// refuses unknown kinds and lengths over the limit, and its buffer grows only as bytes
// arrive; payload fields are read with their lengths and counts checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarsk::multiplayer {

enum class RecordKind : uint8_t {
    Hello = 1,        // joiner -> host: protocol version; session name, listening port
    Welcome,          // host -> joiner: the joiner's peer id; host peer id, other peers
    Refused,          // host -> joiner: no session of that name here
    Introduce,        // joiner -> other peer: own peer id; listening port
    Players,          // either way: the sender's own players (id, name)
    PlayerCreated,    // player id; name
    PlayerDestroyed,  // player id
    Message,          // reliable flag; the net message (from, to, type, data)
    HostChanged,      // the new host's peer id
};
constexpr uint8_t kLastRecordKind = uint8_t(RecordKind::HostChanged);

constexpr size_t kRecordHeaderSize = 9;
// The largest data a record may carry; a peer announcing more is dropped.
constexpr uint32_t kMaxRecordData = 16u << 20;

struct Record {
    RecordKind kind = RecordKind::Hello;
    int32_t argument = 0;
    std::string data;
};

// Writes the header of a record carrying `dataSize` bytes.
void putRecordHeader(char* header, RecordKind kind, int32_t argument, size_t dataSize);
// Appends the record's header and data to `out`.
void appendRecord(std::string& out, RecordKind kind, int32_t argument, std::string_view data = {});

// Splits a received byte stream into records. Bytes are received straight into its
// buffer (room, then commit), which holds what has not been taken yet plus one room.
class RecordReader {
public:
    enum class Status { NeedMore, Ready, Malformed };
    // Free space of at least `size` bytes after what is buffered; `available` is set to
    // all the free space there is.
    char* room(size_t size, size_t& available);
    // Takes `count` bytes written into the room as received.
    void commit(size_t count);
    void feed(const char* bytes, size_t count);
    // Takes the next whole record into `record`. Malformed is final: the connection
    // that sent it is to be dropped.
    Status next(Record& record);
    // Records announcing more data than `most` (at most kMaxRecordData) are malformed.
    void limitData(uint32_t most) { limit_ = most; }

private:
    void release();

    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0, start_ = 0, end_ = 0;
    uint32_t limit_ = kMaxRecordData;
    bool malformed_ = false;
};

// Builds record data.
class PayloadWriter {
public:
    PayloadWriter& int32(int32_t value);
    PayloadWriter& text(std::string_view value);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads record data; every getter fails (false) rather than read past the end.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view bytes) : rest_(bytes) {}
    bool int32(int32_t& value);
    bool text(std::string& value);
    // A count of entries each at least `entrySize` bytes long: refused when the rest of
    // the data cannot hold that many.
    bool count(int32_t& value, size_t entrySize);
    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Little-endian 32-bit values inside byte strings.
void putInt32(char* at, int32_t value);
int32_t getInt32(const char* at);

}  // namespace tarsk::multiplayer
