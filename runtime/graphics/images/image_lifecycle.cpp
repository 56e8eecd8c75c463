// Images made, copied, freed and saved, frames grabbed from the current buffer, and a
// frame's canvas handed out as a buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/files/buffer_files.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/images/gx_image.h"
#include "runtime/graphics/images/image_commands.h"
#include "runtime/host/arena.h"
#include "runtime/language/strings.h"

using namespace tarsk;

namespace {

// A new canvas with the frame's pixels, handle and mask colour; default origin and
// viewport. nullptr when it cannot be made.
gxCanvas* copyFrame(gxDisplay& display, gxCanvas& source) {
    // The new canvas has the same size and is made with flags 0.
    gxCanvas* copy = display.makeCanvas(source.width(), source.height(), 0);
    if (!copy) return nullptr;
    int32_t handleX = source.handleX(), handleY = source.handleY();
    // copyArea subtracts the source's handle from the target position, so the handle is zeroed to
    // land the copy at 0,0 and restored straight after.
    source.placeHandle(0, 0);
    // A solid copy, so pixels of the mask colour are copied too rather than skipped.
    copy->copyArea(0, 0, &source, 0, 0, source.width(), source.height(), true);
    source.placeHandle(handleX, handleY);
    // Called once the pixels are in place, so what it keeps holds the copied picture.
    copy->keepCopy();
    copy->placeHandle(handleX, handleY);
    copy->setKeyColour(source.keyColour());
    return copy;
}

}  // namespace

extern "C" {

// A frameCount of 0 or less runs no loop and registers an image with no frames. If any canvas
// fails, the frames made so far are freed, nothing is registered and 0 is returned.
int32_t _fcreateimage(int32_t width, int32_t height, int32_t frameCount) {
    gxDisplay& display = openDisplay();
    std::vector<gxCanvas*> frames;
    for (int32_t i = 0; i < frameCount; ++i) {
        gxCanvas* frame = display.makeCanvas(width, height, 0);
        if (!frame) {
            dropFrames(display, frames);
            return 0;
        }
        finishNewFrame(*frame);
        frames.push_back(frame);
    }
    return registerImage(std::move(frames));
}

// Leaves the source untouched. When any copy fails, the copies made so far are dropped and 0 is
// returned.
int32_t _fcopyimage(int32_t image) {
    gxDisplay& display = openDisplay();
    std::vector<gxCanvas*> copies;
    for (gxCanvas* frame : imageOf(image).frames) {
        gxCanvas* copy = copyFrame(display, *frame);
        if (!copy) {
            dropFrames(display, copies);
            return 0;
        }
        copies.push_back(copy);
    }
    return registerImage(std::move(copies));
}

// Goes through fromHandle instead of imageOf, so a handle outside the image set is ignored rather
// than raising "Image does not exist".
void _ffreeimage(int32_t image) { freeImage(fromHandle<gxImage>(image)); }

// The file string is taken before the frame is checked. Returns 1 on success and 0 on failure.
int32_t _fsaveimage(int32_t image, tbString* file, int32_t frame) {
    std::string path = stringTake(file);
    return saveBufferBmp(frameOf(image, frame), path) ? 1 : 0;
}

// Takes exactly the pixels DrawBlock at x, y would cover.
void _fgrabimage(int32_t image, int32_t x, int32_t y, int32_t frameIndex) {
    gxCanvas& frame = frameOf(image, frameIndex);
    gxCanvas& buffer = currentBuffer();
    // Sets the frame's clip to its whole area so that all of it receives the grabbed pixels.
    frame.clipTo(0, 0, frame.width(), frame.height());
    // With x=10, y=5, origin 0,0 and handle 8,8 this gives left 2 and top -3. The sum is computed
    // in 64 bits before being narrowed.
    int64_t left = int64_t(x) + buffer.originX() - frame.handleX(), top = int64_t(y) + buffer.originY() - frame.handleY();
    frame.copyArea(0, 0, &buffer, int32_t(left), int32_t(top), frame.width(), frame.height(), true);
    // Keeps a copy of the newly grabbed pixels, as new and copied frames do.
    frame.keepCopy();
}

// The handle of the frame's own canvas, so drawing to that buffer changes the image. Freeing the
// image while it is current makes the front buffer current.
int32_t _fimagebuffer(int32_t image, int32_t frame) { return handleOf(&frameOf(image, frame)); }

}  // extern "C"

namespace tarsk {

#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void image_lifecycle_link(Registrar add) {
    ADD("%CreateImage%width%height%frames=1", _fcreateimage);
    ADD("%CopyImage%image", _fcopyimage);
    ADD("FreeImage%image", _ffreeimage);
    ADD("%SaveImage%image$bmpfile%frame=0", _fsaveimage);
    ADD("GrabImage%image%x%y%frame=0", _fgrabimage);
    ADD("%ImageBuffer%image%frame=0", _fimagebuffer);
}
#undef ADD

}  // namespace tarsk
