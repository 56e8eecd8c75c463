#include "tests/kestrova_lib/pixel_canvas.h"

#include <mutex>

namespace {

std::mutex guard;  // the library writes from its workers
int32_t canvasWidth = 0, canvasHeight = 0;
std::vector<uint32_t> pixels;

bool inside(int32_t x, int32_t y, int32_t buffer) {
    return buffer == tarsk::test::kCanvasBuffer && x >= 0 && y >= 0 && x < canvasWidth && y < canvasHeight;
}

}  // namespace

extern "C" int32_t _freadpixelfast(int32_t x, int32_t y, int32_t buffer) {
    std::lock_guard lock(guard);
    return inside(x, y, buffer) ? int32_t(pixels[size_t(y * canvasWidth + x)]) : 0;
}
extern "C" void _fwritepixelfast(int32_t x, int32_t y, int32_t argb, int32_t buffer) {
    std::lock_guard lock(guard);
    if (inside(x, y, buffer)) pixels[size_t(y * canvasWidth + x)] = uint32_t(argb);
}

namespace tarsk::test {

void resetCanvas(int32_t width, int32_t height, uint32_t fill) {
    std::lock_guard lock(guard);
    canvasWidth = width;
    canvasHeight = height;
    pixels.assign(size_t(width * height), fill);
}

uint32_t canvasPixel(int32_t x, int32_t y) {
    std::lock_guard lock(guard);
    return pixels[size_t(y * canvasWidth + x)];
}

}  // namespace tarsk::test
