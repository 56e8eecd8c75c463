/*
 * Allocates a zero-filled RGB store. When mipmaps are asked for, it also adds the chain of halved
 * levels down to 1 x 1.
 */
#include "runtime/graphics/canvas/surface.h"

#include <algorithm>

namespace tarsk {

std::unique_ptr<Surface> Surface::make(int32_t width, int32_t height, const gxPixelFormat& format,
                                       bool mipmaps) {
    auto surface = std::make_unique<Surface>();
    surface->format = format;
    for (;;) {
        SurfaceLevel level;
        level.width = width;
        level.height = height;
        // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits need 9 bytes and get a
        // pitch of 12.
        level.pitch = (width * format.bytesPerPixel() + 3) & ~3;
        level.bytes.assign(size_t(level.pitch) * size_t(height), 0);
        surface->levels.push_back(std::move(level));
        if (!mipmaps || (width == 1 && height == 1)) break;
        // A side that reaches 1 stays at 1, so 4 x 1 goes to 2 x 1 and then 1 x 1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return surface;
}

}  // namespace tarsk
