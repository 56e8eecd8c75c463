// Locked buffers for the helper library's texture functions: the test executable exports
// the runtime's pixel and row commands over canvases of a chosen size (handles
// kCanvasBuffer, kCanvasBuffer + 1, ...); writes outside a canvas are dropped, as the
// runtime does.
#pragma once

#include <cstdint>
#include <vector>

namespace tarsk::test {

constexpr int32_t kCanvasBuffer = 9;

// `count` canvases of the given size, cleared to `fill`.
void resetCanvas(int32_t width, int32_t height, uint32_t fill = 0, int32_t count = 1);
uint32_t canvasPixel(int32_t x, int32_t y, int32_t buffer = kCanvasBuffer);

}  // namespace tarsk::test
