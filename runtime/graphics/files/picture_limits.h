// The largest picture any reader (pictures, movies, the player's helper library) may
// decode: what a canvas takes. Readers check the size from a file's header before decoding
// its pixels. Inline only, so that the helper library uses it without the runtime.
#pragma once

#include <cstdint>

#include "runtime/graphics/canvas/surface.h"

namespace tarsk {

// Pictures with more pixels are refused: decoded they would take more than 256 MiB.
constexpr int64_t kLargestPicturePixels = int64_t(1) << 26;

// Whether a canvas may take a picture of this size: both sides 1 to kLargestCanvasSide and
// at most kLargestPicturePixels pixels.
constexpr bool fitsCanvas(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kLargestCanvasSide && height <= kLargestCanvasSide &&
           width * height <= kLargestPicturePixels;
}

}  // namespace tarsk
