/*
 * Inflates a compressed bank whose last eight bytes hold the marker and the uncompressed size,
 * checking both before zlib runs and the output size after it.
 */
#include "compressed_record.h"

#include <zlib.h>

#include <cstring>

namespace kestrova {
namespace {

constexpr int32_t kMarker = 10101982;
constexpr uint32_t kLargestUnpacked = 256u << 20;

}  // namespace

std::optional<std::vector<uint8_t>> unpackCompressedBank(const uint8_t* bytes, size_t count) {
    if (count < 8) return std::nullopt;
    int32_t marker, stated;
    std::memcpy(&marker, bytes + count - 8, 4);
    std::memcpy(&stated, bytes + count - 4, 4);
    if (marker != kMarker || stated < 0 || uint32_t(stated) > kLargestUnpacked) return std::nullopt;
    std::vector<uint8_t> out(size_t(stated) + 1);  // one spare byte tells a longer stream
    uLongf produced = uLongf(out.size());
    int status = uncompress(out.data(), &produced, bytes, uLong(count - 8));
    // With a stated size of 1000 the buffer is 1001 bytes; a stream inflating to more fills it,
    // produced becomes 1001, and the bank is refused.
    if ((status != Z_OK && status != Z_BUF_ERROR) || produced != uLongf(stated)) return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace kestrova
