// The player's compressed bank, as its data files hold it: a zlib stream, the marker
// 10101982 and the uncompressed size, both little-endian int32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::assets {

using Bytes = std::vector<uint8_t>;

// Empty for an empty input (the player writes no bank then).
Bytes compressBank(const Bytes& plain, int level = 9);

void appendInt32(Bytes& out, int32_t value);
void appendInt16(Bytes& out, int16_t value);
// A record of the player's files: int32 length, then the compressed bank of `plain`.
void appendCompressedRecord(Bytes& out, const Bytes& plain);

// Writes the file through a temporary name; false with a message on standard error.
bool writeFile(const std::string& path, const Bytes& bytes);

}  // namespace kestrova::assets
