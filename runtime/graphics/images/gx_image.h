// gxImage: the program's picture object, an ordered list of frame canvases, and the
// image set that holds every live image.
#pragma once

#include <cstdint>
#include <vector>

namespace tarsk {

class gxCanvas;
class gxDisplay;

struct gxImage {
    std::vector<gxCanvas*> frames;
};

// The image argument of a command (checked always: the handle is dereferenced): "Image
// does not exist" when it is not in the image set.
gxImage& imageOf(int32_t handle);
// The frame of an image argument: "Image frame out of range" when the frame is not below
// the frame count (commands without a frame argument pass 0).
gxCanvas& frameOf(int32_t handle, int32_t frame = 0);

// Adds a new image of those frames to the set; its handle.
int32_t registerImage(std::vector<gxCanvas*> frames);
// Takes the image out of the set and frees its frames; when the current buffer is one of
// them the front buffer becomes current. An image not in the set is ignored.
void freeImage(gxImage* image);
// Frees every image (before a mode change and at module end).
void freeAllImages();
// True when the current buffer is one of the image's frames.
bool holdsCurrentBuffer(const gxImage& image);
// A frame of LoadImage, LoadAnimImage or CreateImage: its backup taken and, when AutoMidHandle
// is on, its handle put at its middle.
void finishNewFrame(gxCanvas& frame);
// Frees the canvases with the display (frames not yet in an image).
void dropFrames(gxDisplay& display, const std::vector<gxCanvas*>& frames);

}  // namespace tarsk
