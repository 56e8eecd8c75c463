// Block-compressed DDS textures (DXT1, DXT3, DXT5) read into a compressed store, and the
// size check of DDS files the image library reads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/graphics/canvas/surface.h"

namespace tarsk {

// True when the path's first ".dds" (as written) is at its very end.
bool isDdsPath(std::string_view path);

// The store with every mipmap level the file holds; nullptr when the file is not a DDS
// file of those codes, its description is inconsistent, or it ends early.
std::unique_ptr<Surface> readDdsFile(const std::string& path);

struct DdsSize {
    uint32_t width = 0, height = 0;
};

// The size a DDS file's header gives; nullopt when the header is damaged or the file is
// shorter than the first level's pixels it claims (a reader would allocate them first).
std::optional<DdsSize> readDdsSize(const std::string& path);

}  // namespace tarsk
