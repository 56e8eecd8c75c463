// Frame handles (hot spots), mask colours and the size and handle queries.
#include <cstdint>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/images/gx_image.h"
#include "runtime/graphics/images/image_commands.h"

using namespace tarsk;

extern "C" {

// The same handle is set on every frame. An image with no frames is only checked to exist.
void _fhandleimage(int32_t image, int32_t x, int32_t y) {
    for (gxCanvas* frame : imageOf(image).frames) frame->placeHandle(x, y);
}
// Each frame uses its own size with integer halving, so a 5x3 frame gets handle 2,1.
void _fmidhandle(int32_t image) {
    for (gxCanvas* frame : imageOf(image).frames) frame->placeHandle(frame->width() / 2, frame->height() / 2);
}
// Only sets the flag, which later new frames read. The handles of existing images stay as they
// are.
void _fautomidhandle(int32_t enable) { graphicsState().autoMidHandle = enable != 0; }
// These four queries read frame 0 only, so an image without frames raises "Image frame out of
// range".
int32_t _fimagewidth(int32_t image) { return frameOf(image).width(); }
int32_t _fimageheight(int32_t image) { return frameOf(image).height(); }
int32_t _fimagexhandle(int32_t image) { return frameOf(image).handleX(); }
int32_t _fimageyhandle(int32_t image) { return frameOf(image).handleY(); }
// Collision masks already built keep the old colour until the frame is drawn on.
void _fmaskimage(int32_t image, int32_t red, int32_t green, int32_t blue) {
    // Packs the components as 0xRRGGBB: 255, 0, 128 gives 0xFF0080.
    uint32_t rgb = (((uint32_t(red) << 8) | uint32_t(green)) << 8) | uint32_t(blue);
    for (gxCanvas* frame : imageOf(image).frames) frame->setKeyColour(rgb);
}

}  // extern "C"

namespace tarsk {

#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void image_handles_link(Registrar add) {
    ADD("HandleImage%image%x%y", _fhandleimage);
    ADD("MidHandle%image", _fmidhandle);
    ADD("AutoMidHandle%enable", _fautomidhandle);
    ADD("%ImageWidth%image", _fimagewidth);
    ADD("%ImageHeight%image", _fimageheight);
    ADD("%ImageXHandle%image", _fimagexhandle);
    ADD("%ImageYHandle%image", _fimageyhandle);
    ADD("MaskImage%image%red%green%blue", _fmaskimage);
}
#undef ADD

}  // namespace tarsk
