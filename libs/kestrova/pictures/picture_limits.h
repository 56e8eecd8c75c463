// The runtime's limits on picture sizes, checked on a picture file held in memory before
// its pixels are decoded, so that a small file claiming a huge size costs nothing.
#pragma once

#include <FreeImage.h>

#include <cstdint>

namespace kestrova {

// The runtime's canvas limits (tarsk::fitsCanvas).
bool pictureSizeAllowed(int64_t width, int64_t height);

// False when the header of the file (of the given type) shows a size beyond the limits, a
// BMP or TGA file far too short for its pixels (over 2^20 pixels and 128 per byte), or a
// TGA header longer than the file; true when it fits or the type has no header the image
// library reads alone (the size is then checked after decoding).
bool pictureHeaderAllowed(FREE_IMAGE_FORMAT type, FIMEMORY* memory, const uint8_t* bytes, uint32_t size);

}  // namespace kestrova
