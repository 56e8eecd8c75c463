// LoadImage and LoadAnimImage: images from picture files, whole or cut into cells.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/images/gx_image.h"
#include "runtime/graphics/images/image_commands.h"
#include "runtime/host/runtime_error.h"
#include "runtime/language/strings.h"

using namespace tarsk;

namespace {

// The cells of the strip from cell number first on, left to right and down, each a new
// frame; empty when a frame cannot be made.
std::vector<gxCanvas*> cutCells(gxDisplay& display, gxCanvas& strip, int32_t cellWidth, int32_t cellHeight,
                                int32_t first, int32_t count) {
    int32_t perRow = strip.width() / cellWidth;
    int32_t x = cellWidth * (first % perRow), y = cellHeight * (first / perRow);
    std::vector<gxCanvas*> frames;
    for (int32_t i = 0; i < count; ++i) {
        gxCanvas* frame = display.makeCanvas(cellWidth, cellHeight, 0);
        if (!frame) {
            dropFrames(display, frames);
            return {};
        }
        frame->copyArea(0, 0, &strip, x, y, cellWidth, cellHeight, true);
        finishNewFrame(*frame);
        frames.push_back(frame);
        x += cellWidth;
        if (x + cellWidth > strip.width()) x = 0, y += cellHeight;
    }
    return frames;
}

}  // namespace

extern "C" {

int32_t _floadimage(tbString* file) {
    std::string path = stringTake(file);
    gxCanvas* frame = openDisplay().readCanvasFile(path, 0);
    if (!frame) return 0;
    finishNewFrame(*frame);
    return registerImage({frame});
}

int32_t _floadanimimage(tbString* file, int32_t cellWidth, int32_t cellHeight, int32_t first, int32_t count) {
    std::string path = stringTake(file);
    if (count <= 0) runtimeError("Illegal frame count");
    if (first < 0) runtimeError("Illegal first frame");
    gxDisplay& display = openDisplay();
    // No frame of a side 0 or less can be made.
    if (cellWidth <= 0 || cellHeight <= 0) return 0;
    gxCanvas* strip = display.readCanvasFile(path, CV_SYSMEM);
    if (!strip) return 0;
    int64_t cells = int64_t(strip->width() / cellWidth) * (strip->height() / cellHeight);
    if (cells < int64_t(first) + count) {
        display.dropCanvas(strip);
        runtimeError("Not enough frames in bitmap");
    }
    std::vector<gxCanvas*> frames = cutCells(display, *strip, cellWidth, cellHeight, first, count);
    display.dropCanvas(strip);
    return frames.empty() ? 0 : registerImage(std::move(frames));
}

}  // extern "C"

namespace tarsk {

#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void image_loading_link(Registrar add) {
    ADD("%LoadImage$bmpfile", _floadimage);
    ADD("%LoadAnimImage$bmpfile%cellwidth%cellheight%first%count", _floadanimimage);
}
#undef ADD

}  // namespace tarsk
