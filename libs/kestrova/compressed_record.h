// Compressed records: a zlib stream followed by the int32 marker 10101982 and the int32
// uncompressed size, each stored after an int32 length in the program's data files.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova {

// The bytes of one compressed bank; nothing when the marker is missing, the stated size
// is out of bounds or the stream does not inflate to exactly that size.
std::optional<std::vector<uint8_t>> unpackCompressedBank(const uint8_t* bytes, size_t count);

}  // namespace kestrova
