// The affine transforms of every frame of an image (scale, resize, rotate, general
// matrix) and the choice of their sampling.
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/graphics/canvas/canvas_transform.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/images/gx_image.h"
#include "runtime/graphics/images/image_commands.h"

using namespace tarsk;

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// Every frame replaced by its transform. When any cannot be made (a singular matrix, a
// size no canvas takes) the image is left as it was.
void transformImage(int32_t handle, float a, float b, float c, float d) {
    gxImage& image = imageOf(handle);
    if (image.frames.empty()) frameOf(handle);  // raises "Image frame out of range"
    gxDisplay& display = openDisplay();
    bool bilinear = graphicsState().transformFilter;
    std::vector<gxCanvas*> made;
    for (gxCanvas* frame : image.frames) {
        gxCanvas* result = transformCanvas(display, *frame, a, b, c, d, bilinear);
        if (!result) {
            dropFrames(display, made);
            return;
        }
        result->keepCopy();
        made.push_back(result);
    }
    if (holdsCurrentBuffer(image)) selectBuffer(display.frontCanvas());
    dropFrames(display, image.frames);
    image.frames = std::move(made);
}

}  // namespace

extern "C" {

void _ftformimage(int32_t image, float a, float b, float c, float d) { transformImage(image, a, b, c, d); }
void _fscaleimage(int32_t image, float xScale, float yScale) { transformImage(image, xScale, 0, 0, yScale); }
void _fresizeimage(int32_t image, float width, float height) {
    gxCanvas& frame = frameOf(image);
    transformImage(image, width / float(frame.width()), 0, 0, height / float(frame.height()));
}
void _frotateimage(int32_t image, float angle) {
    float t = angle * kRadiansPerDegree;
    transformImage(image, std::cos(t), std::sin(t), -std::sin(t), std::cos(t));
}
void _ftformfilter(int32_t enable) { graphicsState().transformFilter = enable != 0; }

}  // extern "C"

namespace tarsk {

#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void image_transforms_link(Registrar add) {
    ADD("TFormImage%image#a#b#c#d", _ftformimage);
    ADD("ScaleImage%image#xscale#yscale", _fscaleimage);
    ADD("ResizeImage%image#width#height", _fresizeimage);
    ADD("RotateImage%image#angle", _frotateimage);
    ADD("TFormFilter%enable", _ftformfilter);
}
#undef ADD

}  // namespace tarsk
