// The image set: registration, handle and frame checks, freeing.
#include "runtime/graphics/images/gx_image.h"

#include <algorithm>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"

namespace tarsk {

// The handle's pointer is dereferenced only after it is found among the live images, so a freed or
// made-up handle raises an error.
gxImage& imageOf(int32_t handle) {
    auto* image = fromHandle<gxImage>(handle);
    if (!graphicsState().images.count(image)) runtimeError("Image does not exist");
    return *image;
}

// Frames are numbered from 0.
gxCanvas& frameOf(int32_t handle, int32_t frame) {
    gxImage& image = imageOf(handle);
    if (frame < 0 || size_t(frame) >= image.frames.size()) runtimeError("Image frame out of range");
    return *image.frames[size_t(frame)];
}

int32_t registerImage(std::vector<gxCanvas*> frames) {
    auto* image = arenaNew<gxImage>();
    image->frames = std::move(frames);
    graphicsState().images.insert(image);
    return handleOf(image);
}

bool holdsCurrentBuffer(const gxImage& image) {
    return std::find(image.frames.begin(), image.frames.end(), graphicsState().buffer) != image.frames.end();
}

void freeImage(gxImage* image) {
    GraphicsState& state = graphicsState();
    // Erasing first makes a second free of the same image do nothing.
    if (state.images.erase(image) == 0) return;
    // The front canvas becomes the buffer before the frames are dropped, so the current buffer
    // never points at a dropped canvas.
    if (holdsCurrentBuffer(*image)) selectBuffer(state.display->frontCanvas());
    dropFrames(*state.display, image->frames);
    arenaDelete(image);
}

void freeAllImages() {
    GraphicsState& state = graphicsState();
    while (!state.images.empty()) freeImage(*state.images.begin());
}

void finishNewFrame(gxCanvas& frame) {
    frame.keepCopy();
    // A 33 by 17 frame gets its handle at 16, 8.
    if (graphicsState().autoMidHandle) frame.placeHandle(frame.width() / 2, frame.height() / 2);
}

void dropFrames(gxDisplay& display, const std::vector<gxCanvas*>& frames) {
    for (gxCanvas* frame : frames) display.dropCanvas(frame);
}

}  // namespace tarsk
