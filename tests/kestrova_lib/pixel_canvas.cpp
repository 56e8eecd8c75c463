/*
 * The runtime's pixel read, pixel write and row copy are served to the helper library over
 * in-memory canvases keyed by buffer handle, all sharing one width and height. Every access holds
 * one mutex because the library calls in from its worker threads. resetCanvas replaces all
 * canvases at once, and canvasPixel reads one back for the tests.
 */
#include "tests/kestrova_lib/pixel_canvas.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

struct Canvas {
    std::vector<uint32_t> pixels;
};

std::mutex guard;  // the library writes from its workers
int32_t canvasWidth = 0, canvasHeight = 0;
std::map<int32_t, Canvas> canvases;

// A canvas is returned only for a known handle and a point inside the shared size. Otherwise the
// result is null, so reads give 0 and writes are dropped.
Canvas* pixelAt(int32_t x, int32_t y, int32_t buffer) {
    auto found = canvases.find(buffer);
    bool inside = x >= 0 && y >= 0 && x < canvasWidth && y < canvasHeight;
    return found != canvases.end() && inside ? &found->second : nullptr;
}

}  // namespace

extern "C" int32_t _freadpixelfast(int32_t x, int32_t y, int32_t buffer) {
    std::lock_guard lock(guard);
    Canvas* canvas = pixelAt(x, y, buffer);
    return canvas ? int32_t(canvas->pixels[size_t(y * canvasWidth + x)]) : 0;
}
extern "C" void _fwritepixelfast(int32_t x, int32_t y, int32_t argb, int32_t buffer) {
    std::lock_guard lock(guard);
    Canvas* canvas = pixelAt(x, y, buffer);
    if (!canvas) return;
    canvas->pixels[size_t(y * canvasWidth + x)] = uint32_t(argb);
}
// Source rows are pitch bytes apart with 4 bytes per pixel. Each pixel is checked alone, so only
// the part inside the canvas is copied.
extern "C" void tarsk_write_argb_rows(int32_t buffer, const uint8_t* rows, int32_t pitch, int32_t width, int32_t height) {
    std::lock_guard lock(guard);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (Canvas* canvas = pixelAt(x, y, buffer))
                std::memcpy(&canvas->pixels[size_t(y * canvasWidth + x)], rows + ptrdiff_t(y) * pitch + x * 4, 4);
}

namespace tarsk::test {

void resetCanvas(int32_t width, int32_t height, uint32_t fill, int32_t count) {
    std::lock_guard lock(guard);
    canvasWidth = width;
    canvasHeight = height;
    canvases.clear();
    for (int32_t i = 0; i < count; ++i) canvases[kCanvasBuffer + i].pixels.assign(size_t(width * height), fill);
}

uint32_t canvasPixel(int32_t x, int32_t y, int32_t buffer) {
    std::lock_guard lock(guard);
    // An unknown handle throws from at, and the coordinates are not checked.
    return canvases.at(buffer).pixels[size_t(y * canvasWidth + x)];
}

}  // namespace tarsk::test
