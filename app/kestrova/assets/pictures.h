// The player's pictures, drawn by code: clouds, disk indicators, icons and the logo.
#pragma once

#include <cstdint>
#include <vector>

#include "compressed_bank.h"

namespace kestrova::assets {

// 0xAARRGGBB pixels, rows top to bottom.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0xFF000000u) {}
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A PNG file of the picture: 24-bit, or 32-bit with its alpha when `withAlpha`.
Bytes pngFile(const Picture& picture, bool withAlpha = false);
// The picture's alpha as a grey picture.
Picture alphaAsGrey(const Picture& picture);

// Cloud `index` (0..7): 256 x 256 pairs of grey and alpha bytes.
Bytes cloudPixels(int index);
// The hard-disk and CD indicators, 200 x 200, with their alpha.
Picture diskIndicator();
Picture cdIndicator();
// The camera icon (brightness is its alpha) and the video-site logo.
Picture cameraIcon();
Picture videoSiteLogo();
// The 919 x 915 logo with its alpha, and the second logo layer drawn over it.
Picture logoPicture();
Picture logoSecondLayer();

}  // namespace kestrova::assets
