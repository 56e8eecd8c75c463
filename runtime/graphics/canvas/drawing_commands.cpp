// The buffer and 2D drawing commands: buffer selection, colours, origin and viewport,
// the primitives, pixel access, rectangle copies and buffer files.
#include "runtime/graphics/canvas/drawing_commands.h"

#include <algorithm>
#include <cstring>

#include "runtime/graphics/files/buffer_files.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"
#include "runtime/language/strings.h"

using namespace tarsk;

namespace {

GraphicsState& state() { return graphicsState(); }

// A buffer argument: 0 is the current buffer; any other handle must be a canvas of the
// display (checked always: the handle is dereferenced).
gxCanvas& bufferOf(int32_t handle) {
    if (handle == 0) return currentBuffer();
    auto* canvas = fromHandle<gxCanvas>(handle);
    if (!openDisplay().ownsCanvas(canvas)) runtimeError("Buffer does not exist");
    return *canvas;
}

// Packs the channels as 0x00RRGGBB: red 255, green 128 and blue 0 give 0x00FF8000. The alpha set
// here is 0; setInk and setPaper force it to opaque.
uint32_t rgb(int32_t red, int32_t green, int32_t blue) {
    return (((uint32_t(red) << 8) | uint32_t(green)) << 8) | uint32_t(blue);
}

// The fast accessors take a locked canvas and a position inside it; anything else is
// dropped (a read gives 0), so a wrong coordinate never reaches outside the store.
bool fastReachable(const gxCanvas& canvas, int32_t x, int32_t y) {
    // The unsigned compare also rejects negatives: x = -1 becomes 4294967295, which fails the
    // width test.
    return canvas.locked() && uint32_t(x) < uint32_t(canvas.width()) && uint32_t(y) < uint32_t(canvas.height());
}

}  // namespace

extern "C" {

// Unlike bufferOf, handle 0 is not taken here as the current buffer; it has to pass the ownership
// check like any other handle.
void _fsetbuffer(int32_t buffer) {
    auto* canvas = fromHandle<gxCanvas>(buffer);
    if (!openDisplay().ownsCanvas(canvas)) runtimeError("Buffer does not exist");
    selectBuffer(canvas);
}
int32_t _fgraphicsbuffer() { return handleOf(state().buffer); }
int32_t _ffrontbuffer() { return handleOf(openDisplay().frontCanvas()); }
int32_t _fbackbuffer() { return handleOf(openDisplay().backCanvas()); }

// The file name is taken into a std::string before the buffer lookup. Loading uses the filter mode
// kept in the graphics state.
int32_t _floadbuffer(int32_t buffer, tbString* file) {
    std::string path = stringTake(file);
    return loadBuffer(openDisplay(), bufferOf(buffer), path, state().transformFilter) ? 1 : 0;
}
int32_t _fsavebuffer(int32_t buffer, tbString* file) {
    std::string path = stringTake(file);
    return saveBufferBmp(bufferOf(buffer), path) ? 1 : 0;
}
// Makes the canvas keep a system-memory copy of its pixels (see keepCopy).
void _fbufferdirty(int32_t buffer) { bufferOf(buffer).keepCopy(); }
// Locks nest by depth inside the canvas, so each LockBuffer needs a matching UnlockBuffer before
// the store is released.
void _flockbuffer(int32_t buffer) { bufferOf(buffer).beginAccess(); }
void _funlockbuffer(int32_t buffer) { bufferOf(buffer).endAccess(); }

// The coordinates go through the canvas origin and viewport; a point outside them reads as the
// mask colour.
int32_t _freadpixel(int32_t x, int32_t y, int32_t buffer) { return int32_t(bufferOf(buffer).peekPixel(x, y)); }
void _fwritepixel(int32_t x, int32_t y, int32_t argb, int32_t buffer) { bufferOf(buffer).pokePixel(x, y, uint32_t(argb)); }
// Fast access uses raw store coordinates, with no origin, and needs a prior LockBuffer; otherwise
// fastReachable turns the read into 0.
int32_t _freadpixelfast(int32_t x, int32_t y, int32_t buffer) {
    gxCanvas& canvas = bufferOf(buffer);
    return fastReachable(canvas, x, y) ? int32_t(canvas.peekPixelFast(x, y)) : 0;
}
void _fwritepixelfast(int32_t x, int32_t y, int32_t argb, int32_t buffer) {
    gxCanvas& canvas = bufferOf(buffer);
    if (fastReachable(canvas, x, y)) canvas.pokePixelFast(x, y, uint32_t(argb));
}
// For outside libraries: rows of ARGB pixels, `pitch` bytes apart, written into the buffer
// from its top-left corner with the buffer locked for the copy; what lies beyond the buffer
// is dropped. One call per picture instead of one per pixel.
void tarsk_write_argb_rows(int32_t buffer, const uint8_t* rows, int32_t pitch, int32_t width, int32_t height) {
    // The width and height are cut to the buffer, and a zero or negative size copies nothing. Each
    // pixel is read with memcpy, so the rows need no alignment, and the bytes are taken in host
    // order. The pitch is signed, so a negative pitch walks the rows upward. The lock around the
    // loop is what pokePixelFast needs.
    gxCanvas& canvas = bufferOf(buffer);
    int32_t w = std::min(width, canvas.width()), h = std::min(height, canvas.height());
    canvas.beginAccess();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = rows + ptrdiff_t(y) * pitch;
        for (int32_t x = 0; x < w; ++x) {
            uint32_t argb;
            std::memcpy(&argb, row + size_t(x) * 4, 4);
            canvas.pokePixelFast(x, y, argb);
        }
    }
    canvas.endAccess();
}
// Stored values are copied between canvases of one format, others go through ARGB.
void _fcopypixel(int32_t sx, int32_t sy, int32_t source, int32_t x, int32_t y, int32_t dest) {
    // Same format: transferPixel applies both origins and both viewports. Otherwise the source
    // viewport is tested here first, because peekPixel would give the mask colour for a point
    // outside it, and that colour would then be written to the destination.
    gxCanvas& from = bufferOf(source);
    gxCanvas& to = bufferOf(dest);
    if (from.format() == to.format()) {
        to.transferPixel(x, y, &from, sx, sy);
    } else if (from.format().valid()) {
        int64_t fx = int64_t(sx) + from.originX(), fy = int64_t(sy) + from.originY();
        CanvasRect v = from.viewport();
        if (fx >= v.left && fx < v.right && fy >= v.top && fy < v.bottom) to.pokePixel(x, y, from.peekPixel(sx, sy));
    }
}
// Both buffers must be locked and both points inside their stores, in raw coordinates; anything
// else is silently skipped.
void _fcopypixelfast(int32_t sx, int32_t sy, int32_t source, int32_t x, int32_t y, int32_t dest) {
    gxCanvas& from = bufferOf(source);
    gxCanvas& to = bufferOf(dest);
    if (!fastReachable(from, sx, sy) || !fastReachable(to, x, y)) return;
    if (from.format() == to.format()) {
        to.transferPixelFast(x, y, &from, sx, sy);
    } else {
        to.pokePixelFast(x, y, from.peekPixelFast(sx, sy));
    }
}
// solid is passed as true, so pixels of the source's mask colour are copied like any other.
void _fcopyrect(int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t x, int32_t y, int32_t source,
                int32_t dest) {
    gxCanvas& from = bufferOf(source);
    bufferOf(dest).copyArea(x, y, &from, sx, sy, width, height, true);
}

// Origin and viewport change only the current buffer; each canvas keeps its own pair.
void _forigin(int32_t x, int32_t y) { currentBuffer().moveOrigin(x, y); }
void _fviewport(int32_t x, int32_t y, int32_t width, int32_t height) { currentBuffer().clipTo(x, y, width, height); }
// The colour is kept in the graphics state as well as set as the ink of the current buffer.
void _fcolor(int32_t red, int32_t green, int32_t blue) {
    state().colour = rgb(red, green, blue);
    currentBuffer().setInk(state().colour);
}
// Reads through the origin and viewport, so a point outside makes the mask colour the new ink.
void _fgetcolor(int32_t x, int32_t y) {
    gxCanvas& canvas = currentBuffer();
    state().colour = canvas.peekPixel(x, y);
    canvas.setInk(state().colour);
}
int32_t _fcolorred() { return int32_t((currentBuffer().ink() >> 16) & 0xFF); }
int32_t _fcolorgreen() { return int32_t((currentBuffer().ink() >> 8) & 0xFF); }
int32_t _fcolorblue() { return int32_t(currentBuffer().ink() & 0xFF); }
// The paper colour is what Cls fills the viewport with; setPaper forces alpha to opaque.
void _fclscolor(int32_t red, int32_t green, int32_t blue) {
    state().clearColour = rgb(red, green, blue);
    currentBuffer().setPaper(state().clearColour);
}
void _fcls() { currentBuffer().clear(); }
void _fplot(int32_t x, int32_t y) { currentBuffer().dot(x, y); }
void _fline(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { currentBuffer().drawLine(x1, y1, x2, y2); }
void _frect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t solid) {
    currentBuffer().drawRect(x, y, width, height, solid != 0);
}
void _foval(int32_t x, int32_t y, int32_t width, int32_t height, int32_t solid) {
    currentBuffer().drawOval(x, y, width, height, solid != 0);
}

}  // extern "C"

namespace tarsk {

// Each command is registered as a signature string and a function pointer cast to const void*. A
// trailing =0 on the buffer parameter pairs with bufferOf, where 0 means the current buffer.
#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void drawing_link(Registrar add) {
    ADD("SetBuffer%buffer", _fsetbuffer);
    ADD("%GraphicsBuffer", _fgraphicsbuffer);
    ADD("%FrontBuffer", _ffrontbuffer);
    ADD("%BackBuffer", _fbackbuffer);
    ADD("%LoadBuffer%buffer$bmpfile", _floadbuffer);
    ADD("%SaveBuffer%buffer$bmpfile", _fsavebuffer);
    ADD("BufferDirty%buffer", _fbufferdirty);
    ADD("LockBuffer%buffer=0", _flockbuffer);
    ADD("UnlockBuffer%buffer=0", _funlockbuffer);
    ADD("%ReadPixel%x%y%buffer=0", _freadpixel);
    ADD("WritePixel%x%y%argb%buffer=0", _fwritepixel);
    ADD("%ReadPixelFast%x%y%buffer=0", _freadpixelfast);
    ADD("WritePixelFast%x%y%argb%buffer=0", _fwritepixelfast);
    ADD("CopyPixel%src_x%src_y%src_buffer%dest_x%dest_y%dest_buffer=0", _fcopypixel);
    ADD("CopyPixelFast%src_x%src_y%src_buffer%dest_x%dest_y%dest_buffer=0", _fcopypixelfast);
    ADD("CopyRect%source_x%source_y%width%height%dest_x%dest_y%src_buffer=0%dest_buffer=0", _fcopyrect);
    ADD("Origin%x%y", _forigin);
    ADD("Viewport%x%y%width%height", _fviewport);
    ADD("Color%red%green%blue", _fcolor);
    ADD("GetColor%x%y", _fgetcolor);
    ADD("%ColorRed", _fcolorred);
    ADD("%ColorGreen", _fcolorgreen);
    ADD("%ColorBlue", _fcolorblue);
    ADD("ClsColor%red%green%blue", _fclscolor);
    ADD("Cls", _fcls);
    ADD("Plot%x%y", _fplot);
    ADD("Line%x1%y1%x2%y2", _fline);
    ADD("Rect%x%y%width%height%solid=1", _frect);
    ADD("Oval%x%y%width%height%solid=1", _foval);
}
#undef ADD

}  // namespace tarsk
