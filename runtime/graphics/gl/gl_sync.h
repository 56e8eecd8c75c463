// Keeps the GL copy of a CPU pixel store in step with it. The store is the authority:
// - before the CPU reads or writes a store that was rendered into, the rendered picture
//   is read back once (syncForCpu), or only the rectangle the CPU touches
//   (syncRectForCpu), which goes back to the GL copy before its next use;
// - a texture is uploaded when it is next used and the store changed since (textureOf);
// - rendering into a store goes between beginRender and endRender.
// Canvases call syncForCpu on every CPU access; renderers only use the three GL calls,
// so they never need to know which side is newer.
#pragma once

#include <cstdint>

#include "runtime/graphics/canvas/surface.h"

namespace tarsk {

class GlDevice;

void readBackRendered(Surface& surface);
inline void syncForCpu(Surface& surface) {
    if (surface.gl.gpuNewer) readBackRendered(surface);
}
// Makes the rectangle of the store current for the CPU to read and change; the rest of
// the store may stay behind the GL copy. Stores in layouts other than 8-bit ARGB or XRGB
// are read back whole, so no pixel keeps more bits than a whole read-back leaves.
void syncRectForCpu(Surface& surface, const CanvasRect& rect);

// The GL texture of the store (RGBA8; channels the format lacks read as opaque or full).
uint32_t textureOf(GlDevice& device, Surface& surface);
// Binds the store's framebuffer (with a depth buffer when the canvas attached one) and
// sets the viewport to the whole store; false for a compressed store.
bool beginRender(GlDevice& device, Surface& surface);
// The render is done: the GL copy is now the newer side.
void endRender(Surface& surface);

}  // namespace tarsk
