// PNG files made in memory for the picture tests.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <vector>

namespace tarsk::test {

// A PNG file of w x h pixels, ARGB from `pixel(x, y)`.
inline std::vector<uint8_t> pngFile(int w, int h, uint32_t (*pixel)(int, int)) {
    FIBITMAP* bitmap = FreeImage_Allocate(w, h, 32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(FreeImage_GetScanLine(bitmap, h - 1 - y));
        for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, 0);
    BYTE* data;
    DWORD size;
    FreeImage_AcquireMemory(memory, &data, &size);
    std::vector<uint8_t> file(data, data + size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return file;
}

}  // namespace tarsk::test
