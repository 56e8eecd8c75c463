// Fuzzing the session record reader and the payload readers: any bytes from a peer must
// give whole records within the data limit, or wait, or end the connection as malformed,
// never a crash or a read outside the buffer. The input is fed in two parts, and every
// record's data is read as each kind of payload.
//
//   session_record_fuzz [libFuzzer options] CORPUS_FOLDER
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/multiplayer/wire_record.h"

using namespace tarsk::multiplayer;

namespace {

void readAsPayloads(const std::string& data) {
    PayloadReader list(data);
    int32_t count, value;
    std::string text;
    if (list.count(count, 8))
        for (int32_t i = 0; i < count && list.int32(value) && list.text(text); ++i) {
        }
    PayloadReader peers(data);
    if (peers.int32(value) && peers.count(count, 12))
        for (int32_t i = 0; i < count * 3 && peers.int32(value); ++i) {
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordReader reader;
    size_t split = size ? data[0] % (size + 1) : 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    Record record;
    for (auto [from, count] : {std::pair{size_t(0), split}, std::pair{split, size - split}}) {
        reader.feed(bytes + from, count);
        RecordReader::Status status;
        while ((status = reader.next(record)) == RecordReader::Status::Ready) {
            if (record.data.size() > kMaxRecordData || record.data.size() > size) std::abort();
            readAsPayloads(record.data);
        }
        if (status == RecordReader::Status::Malformed) return 0;
    }
    return 0;
}
