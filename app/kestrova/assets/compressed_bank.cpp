/*
 * Packs byte buffers into zlib streams, each followed by a little-endian int32 marker and the
 * uncompressed size. It frames them as length-prefixed records and writes finished files through a
 * temporary name that is then renamed over the target.
 */
#include "compressed_bank.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>

namespace kestrova::assets {

constexpr int32_t kBankMarker = 10101982;

Bytes compressBank(const Bytes& plain, int level) {
    if (plain.empty()) return {};
    // compressBound gives the largest size the stream can take; the buffer is cut to the real
    // length once compress2 has set it.
    uLongf length = compressBound(plain.size());
    Bytes packed(length);
    if (compress2(packed.data(), &length, plain.data(), plain.size(), level) != Z_OK) return {};
    packed.resize(length);
    appendInt32(packed, kBankMarker);
    appendInt32(packed, int32_t(plain.size()));
    return packed;
}

void appendInt32(Bytes& out, int32_t value) {
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(uint32_t(value) >> shift));
}

void appendInt16(Bytes& out, int16_t value) {
    out.push_back(uint8_t(uint16_t(value)));
    out.push_back(uint8_t(uint16_t(value) >> 8));
}

void appendCompressedRecord(Bytes& out, const Bytes& plain) {
    Bytes packed = compressBank(plain);
    // The prefix counts the stream and its eight trailer bytes; an empty input or a failed
    // compression gives a record of length 0 with nothing after it.
    appendInt32(out, int32_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
            return false;
        }
    }
    // The stream's scope has already closed and flushed the file before the rename replaces the
    // target.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "cannot rename %s to %s\n", temporary.c_str(), path.c_str());
        return false;
    }
    return true;
}

}  // namespace kestrova::assets
