/*
 * Rewrites a BMP that has a 108- or 124-byte info header into one with the classic 40-byte header.
 * The first 40 info bytes are kept and their size field rewritten. When the compression is bit
 * fields, the three colour masks that the newer header holds inside are appended. Then the palette
 * and the pixels follow, with the pixel offset and the file size recomputed.
 */
#include "runtime/graphics/files/bmp_header.h"

#include <fstream>
#include <iterator>

namespace tarsk {
namespace {

constexpr size_t kFileHeader = 14, kClassicInfo = 40, kMasks = 12;
constexpr uint32_t kBitFields = 3;

// A little-endian 32-bit read. The caller must already have checked that four bytes exist at the
// offset.
uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void write32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

}  // namespace

// Only the two magic bytes are read first, so a non-BMP file is refused without loading it whole.
std::vector<uint8_t> classicBmpBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'B' || magic[1] != 'M') return {};
    in.seekg(0);
    return classicBmpBytes(std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

std::vector<uint8_t> classicBmpBytes(const std::vector<uint8_t>& file) {
    if (file.size() < kFileHeader + 4 || file[0] != 'B' || file[1] != 'M') return {};
    uint32_t infoSize = read32(file, kFileHeader), pixelsAt = read32(file, 10);
    if (infoSize != 108 && infoSize != 124) return {};
    size_t paletteAt = kFileHeader + infoSize;
    // The newer header must fit, and the pixel offset must lie between the end of the header and
    // the end of the file. That keeps every copy below inside the file.
    if (file.size() < paletteAt || pixelsAt < paletteAt || pixelsAt > file.size()) return {};
    std::vector<uint8_t> out(file.begin(), file.begin() + kFileHeader + kClassicInfo);
    write32(out, kFileHeader, kClassicInfo);
    // The newer headers hold the colour masks inside; the classic one has them after it.
    if (read32(file, kFileHeader + 16) == kBitFields)
        out.insert(out.end(), file.begin() + kFileHeader + kClassicInfo, file.begin() + kFileHeader + kClassicInfo + kMasks);
    out.insert(out.end(), file.begin() + ptrdiff_t(paletteAt), file.begin() + ptrdiff_t(pixelsAt));
    // The pixel offset moves back by the bytes dropped. For a 124-byte header with bit fields that
    // is 84 - 12 = 72 bytes.
    write32(out, 10, uint32_t(out.size()));
    out.insert(out.end(), file.begin() + ptrdiff_t(pixelsAt), file.end());
    write32(out, 2, uint32_t(out.size()));
    return out;
}

}  // namespace tarsk
