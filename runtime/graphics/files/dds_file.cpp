/*
 * Reads DDS files holding DXT1, DXT3 or DXT5 block data into a Surface of mip levels, and reads a
 * DDS file's size after checking it against the file's length. Both readers load the 4-byte magic
 * and the 124-byte description first. Both refuse a file whose header claims more data than the
 * file holds, and readDdsFile does this before allocating anything.
 */
#include "runtime/graphics/files/dds_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarsk {
namespace {

constexpr uint32_t kDescriptionSize = 124;
constexpr uint32_t kHasMipmapCount = 0x20000;
constexpr uint32_t kHasFourCC = 0x4;
constexpr uint32_t kLargestSide = 16384;

uint32_t word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t code(const char* text) {
    uint32_t v;
    std::memcpy(&v, text, 4);
    return v;
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The bytes after the header.
uint64_t bytesLeft(FILE* file) {
    // Measured from the current position, which is just after the header. The position is restored
    // before returning.
    long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    return end > at ? uint64_t(end - at) : 0;
}

// The header's description (after "DDS "), or false when the file has none.
bool readDescription(FILE* file, uint8_t (&header)[4 + kDescriptionSize]) {
    return std::fread(header, 1, sizeof header, file) == sizeof header && std::memcmp(header, "DDS ", 4) == 0 &&
           word(header + 4) == kDescriptionSize;
}

// DXT data is stored in 4×4 blocks, so each side rounds up: a 5×3 level with 8-byte blocks takes 2
// × 1 × 8 = 16 bytes.
uint64_t blockLevelBytes(uint32_t width, uint32_t height, uint32_t blockBytes) {
    return uint64_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
}

}  // namespace

// Only a path ending in ".dds" counts, and the match is case-sensitive.
bool isDdsPath(std::string_view path) {
    size_t at = path.find(".dds");
    return at != std::string_view::npos && at + 4 == path.size();
}

std::unique_ptr<Surface> readDdsFile(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"), std::fclose);
    uint8_t header[4 + kDescriptionSize];
    if (!file || !readDescription(file.get(), header)) return nullptr;
    const uint8_t* d = header + 4;
    uint32_t flags = word(d + 4), height = word(d + 8), width = word(d + 12), mipmaps = word(d + 24);
    uint32_t fourCC = word(d + 80);
    // Any other four-character code gives 0, and the file is then refused.
    uint32_t blockBytes = fourCC == code("DXT1") ? 8 : (fourCC == code("DXT3") || fourCC == code("DXT5")) ? 16 : 0;
    if (!blockBytes || width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return nullptr;
    // The mip count is used only when its flag is set. It is capped at the length of a full
    // halving chain: a 256×64 texture has at most 9 levels.
    uint32_t levels = (flags & kHasMipmapCount) && mipmaps > 0 ? mipmaps : 1;
    uint32_t mostLevels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side /= 2) ++mostLevels;
    levels = std::min(levels, mostLevels);
    uint64_t claimed = 0;
    for (uint32_t i = 0, w = width, h = height; i < levels; ++i, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
        claimed += blockLevelBytes(w, h, blockBytes);
    if (claimed > bytesLeft(file.get())) return nullptr;  // ends early: refused before allocating

    auto surface = std::make_unique<Surface>();
    surface->fourCC = fourCC;
    // Levels are read in order, each at its own size, and a short read abandons the whole surface.
    // The pitch is the number of bytes in one row of blocks.
    for (uint32_t i = 0; i < levels; ++i) {
        SurfaceLevel level;
        level.width = int32_t(width);
        level.height = int32_t(height);
        level.pitch = int32_t((width + 3) / 4 * blockBytes);
        level.bytes.resize(size_t(blockLevelBytes(width, height, blockBytes)));
        if (std::fread(level.bytes.data(), 1, level.bytes.size(), file.get()) != level.bytes.size()) return nullptr;
        surface->levels.push_back(std::move(level));
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    return surface;
}

std::optional<DdsSize> readDdsSize(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"), std::fclose);
    uint8_t header[4 + kDescriptionSize];
    if (!file || !readDescription(file.get(), header)) return std::nullopt;
    const uint8_t* d = header + 4;
    uint32_t height = word(d + 8), width = word(d + 12), formatFlags = word(d + 76), bitsPerPixel = word(d + 84);
    // Compressed codes take at least a byte per pixel pair; plain ones their bit count.
    uint64_t pixelBits = formatFlags & kHasFourCC ? 4 : std::max(bitsPerPixel, 1u);
    if (uint64_t(width) * height * pixelBits / 8 > bytesLeft(file.get())) return std::nullopt;
    return DdsSize{width, height};
}

}  // namespace tarsk
