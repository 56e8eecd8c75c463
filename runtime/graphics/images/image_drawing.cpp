// Frames drawn on the current buffer: whole or a rectangle of them, masked or solid, and
// tiled over the buffer's viewport.
#include <cstdint>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/images/gx_image.h"
#include "runtime/graphics/images/image_commands.h"

using namespace tarsk;

namespace {

// The remainder of value by divisor (> 0) taken positive; a negative multiple gives the
// divisor itself, not 0, so the grid starts one tile further right or down.
int64_t positiveRemainder(int64_t value, int64_t divisor) {
    return value >= 0 ? value % divisor : divisor - (-value) % divisor;
}

// Tiles through the point where the frame drawn at x, y would lie, covering the viewport.
void tile(int32_t image, int32_t x, int32_t y, int32_t frameIndex, bool solid) {
    gxCanvas& frame = frameOf(image, frameIndex);
    gxCanvas& buffer = currentBuffer();
    CanvasRect view = buffer.viewport();
    int64_t w = frame.width(), h = frame.height();
    int64_t hx = frame.handleX(), hy = frame.handleY(), ox = buffer.originX(), oy = buffer.originY();
    int64_t fx = positiveRemainder(x - (view.left + hx - ox), w), fy = positiveRemainder(y - (view.top + hy - oy), h);
    int64_t viewWidth = view.right - view.left, viewHeight = view.bottom - view.top;
    // copyArea adds the origin and subtracts the handle; the tile's top-left is given here.
    for (int64_t m = -1; m * h < viewHeight; ++m)
        for (int64_t k = -1; k * w < viewWidth; ++k)
            buffer.copyArea(int32_t(view.left + fx + k * w - ox + hx), int32_t(view.top + fy + m * h - oy + hy), &frame,
                            0, 0, int32_t(w), int32_t(h), solid);
}

}  // namespace

extern "C" {

void _fdrawimage(int32_t image, int32_t x, int32_t y, int32_t frame) {
    gxCanvas& canvas = frameOf(image, frame);
    currentBuffer().copyArea(x, y, &canvas, 0, 0, canvas.width(), canvas.height(), false);
}
void _fdrawblock(int32_t image, int32_t x, int32_t y, int32_t frame) {
    gxCanvas& canvas = frameOf(image, frame);
    currentBuffer().copyArea(x, y, &canvas, 0, 0, canvas.width(), canvas.height(), true);
}
void _fdrawimagerect(int32_t image, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t width, int32_t height,
                     int32_t frame) {
    currentBuffer().copyArea(x, y, &frameOf(image, frame), rx, ry, width, height, false);
}
void _fdrawblockrect(int32_t image, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t width, int32_t height,
                     int32_t frame) {
    currentBuffer().copyArea(x, y, &frameOf(image, frame), rx, ry, width, height, true);
}
void _ftileimage(int32_t image, int32_t x, int32_t y, int32_t frame) { tile(image, x, y, frame, false); }
void _ftileblock(int32_t image, int32_t x, int32_t y, int32_t frame) { tile(image, x, y, frame, true); }

}  // extern "C"

namespace tarsk {

#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void image_drawing_link(Registrar add) {
    ADD("DrawImage%image%x%y%frame=0", _fdrawimage);
    ADD("DrawBlock%image%x%y%frame=0", _fdrawblock);
    ADD("DrawImageRect%image%x%y%rect_x%rect_y%rect_width%rect_height%frame=0", _fdrawimagerect);
    ADD("DrawBlockRect%image%x%y%rect_x%rect_y%rect_width%rect_height%frame=0", _fdrawblockrect);
    ADD("TileImage%image%x=0%y=0%frame=0", _ftileimage);
    ADD("TileBlock%image%x=0%y=0%frame=0", _ftileblock);
}
#undef ADD

}  // namespace tarsk
