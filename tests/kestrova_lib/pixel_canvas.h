// A locked buffer for the helper library's texture functions: the test executable exports
// the runtime's two pixel commands over one canvas (handle kCanvasBuffer) of a chosen size;
// writes outside it are dropped, as the runtime does.
#pragma once

#include <cstdint>
#include <vector>

namespace tarsk::test {

constexpr int32_t kCanvasBuffer = 9;

// Clears the canvas to `fill` at the given size.
void resetCanvas(int32_t width, int32_t height, uint32_t fill = 0);
uint32_t canvasPixel(int32_t x, int32_t y);

}  // namespace tarsk::test
