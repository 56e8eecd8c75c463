// Overlap (bounding boxes, handles applied) and pixel-exact collision tests of frames,
// and of two plain rectangles.
#include <cstdint>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/images/gx_image.h"
#include "runtime/graphics/images/image_commands.h"

using namespace tarsk;

extern "C" {

// ImagesOverlap compares frame 0 of each image by bounding boxes with the handles applied (true
// asks for the box test). The second image is looked up first, so a bad image2 raises its error
// before image1 is checked.
int32_t _fimagesoverlap(int32_t image1, int32_t x1, int32_t y1, int32_t image2, int32_t x2, int32_t y2) {
    gxCanvas& second = frameOf(image2);
    return frameOf(image1).collide(x1, y1, &second, x2, y2, true) ? 1 : 0;
}
// ImagesCollide is the pixel-exact test (false), where mask-colour pixels do not count. Each frame
// must be below its own image's frame count.
int32_t _fimagescollide(int32_t image1, int32_t x1, int32_t y1, int32_t frame1, int32_t image2, int32_t x2, int32_t y2,
                        int32_t frame2) {
    gxCanvas& second = frameOf(image2, frame2);
    return frameOf(image1, frame1).collide(x1, y1, &second, x2, y2, false) ? 1 : 0;
}
// Frame 0's handle-adjusted bounding box against a plain rectangle, which gets no handle or
// origin.
int32_t _fimagerectoverlap(int32_t image, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t width, int32_t height) {
    return frameOf(image).collideRect(x, y, rx, ry, width, height, true) ? 1 : 0;
}
// The pixel-exact form of ImageRectOverlap, on the chosen frame.
int32_t _fimagerectcollide(int32_t image, int32_t x, int32_t y, int32_t frame, int32_t rx, int32_t ry, int32_t width,
                           int32_t height) {
    return frameOf(image, frame).collideRect(x, y, rx, ry, width, height, false) ? 1 : 0;
}
// Edges are half-open, so rectangles that only touch do not overlap: x1=0, width1=10 and x2=10
// give 10 < 10, false, so 0.
int32_t _frectsoverlap(int32_t x1, int32_t y1, int32_t width1, int32_t height1, int32_t x2, int32_t y2, int32_t width2,
                       int32_t height2) {
    // Widened so that position plus size cannot overflow 32 bits, for example x1=2147483600 with
    // width1=100.
    int64_t left1 = x1, top1 = y1, left2 = x2, top2 = y2;
    return left2 < left1 + width1 && left1 < left2 + width2 && top2 < top1 + height1 && top1 < top2 + height2 ? 1 : 0;
}

}  // extern "C"

namespace tarsk {

#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
// In these signatures a leading % marks an integer result and each %name an integer parameter.
void image_collisions_link(Registrar add) {
    ADD("%ImagesOverlap%image1%x1%y1%image2%x2%y2", _fimagesoverlap);
    ADD("%ImagesCollide%image1%x1%y1%frame1%image2%x2%y2%frame2", _fimagescollide);
    ADD("%RectsOverlap%x1%y1%width1%height1%x2%y2%width2%height2", _frectsoverlap);
    ADD("%ImageRectOverlap%image%x%y%rect_x%rect_y%rect_width%rect_height", _fimagerectoverlap);
    ADD("%ImageRectCollide%image%x%y%frame%rect_x%rect_y%rect_width%rect_height", _fimagerectcollide);
}
#undef ADD

}  // namespace tarsk
