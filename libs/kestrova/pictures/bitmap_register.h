// Decoded pictures reach the program as 32-bit handles; the library keeps the bitmaps.
#pragma once

#include <FreeImage.h>

#include <cstdint>

namespace kestrova {

// A new handle (never 0, never reused) for the bitmap, which the register now owns.
int32_t registerBitmap(FIBITMAP* bitmap);
// The bitmap of a handle, or nullptr.
FIBITMAP* registeredBitmap(int32_t handle);
// Unloads the bitmap and forgets its handle; false for an unknown handle.
bool unloadBitmap(int32_t handle);

}  // namespace kestrova
