#include "pictures/picture_limits.h"

#include <cstring>

#include "runtime/graphics/files/picture_limits.h"

namespace kestrova {
namespace {

constexpr int64_t kPixelsPerByte = 128;  // the most a BMP or TGA run-length packet gives
constexpr int64_t kFreeShortPixels = int64_t(1) << 20;

uint32_t littleEndian(const uint8_t* at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// The image library trusts a TGA file's identification and colour map lengths.
bool targaHeaderWhole(const uint8_t* bytes, uint32_t size) {
    if (size < 18) return false;
    uint32_t mapEntries = littleEndian(bytes + 5, 2), mapEntryBits = bytes[7];
    return 18 + bytes[0] + (mapEntries * mapEntryBits + 7) / 8 <= size;
}

}  // namespace

bool pictureSizeAllowed(int64_t width, int64_t height) { return tarsk::fitsCanvas(width, height); }

bool pictureHeaderAllowed(FREE_IMAGE_FORMAT type, FIMEMORY* memory, const uint8_t* bytes, uint32_t size) {
    if (type == FIF_DDS) {  // the image library allocates a DDS picture before reading it
        if (size < 20) return false;
        return pictureSizeAllowed(littleEndian(bytes + 16, 4), littleEndian(bytes + 12, 4));
    }
    if (type == FIF_TARGA && !targaHeaderWhole(bytes, size)) return false;
    if (!FreeImage_FIFSupportsNoPixels(type)) return true;
    FreeImage_SeekMemory(memory, 0, SEEK_SET);
    FIBITMAP* header = FreeImage_LoadFromMemory(type, memory, FIF_LOAD_NOPIXELS);
    if (!header) return false;
    int64_t width = FreeImage_GetWidth(header), height = FreeImage_GetHeight(header);
    FreeImage_Unload(header);
    bool runLengthCoded = type == FIF_BMP || type == FIF_TARGA;
    bool longEnough = !runLengthCoded || width * height <= kFreeShortPixels || width * height <= int64_t(size) * kPixelsPerByte;
    return pictureSizeAllowed(width, height) && longEnough;
}

}  // namespace kestrova
