// BMP files with the newer info headers (108 or 124 bytes, as most painting programs write
// them), which the image library refuses, rewritten with the classic 40-byte header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarsk {

// The file's bytes with the classic header, its colour masks and palette kept; empty when
// the file is not a BMP with a newer header or is cut short within its headers.
std::vector<uint8_t> classicBmpBytes(const std::string& path);
// The same for a file's bytes in memory.
std::vector<uint8_t> classicBmpBytes(const std::vector<uint8_t>& file);

}  // namespace tarsk
