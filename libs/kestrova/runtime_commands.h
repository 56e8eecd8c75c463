// The runtime commands the texture functions draw with, found in the program that
// loaded the library (its executable exports them). Without them the texture
// functions give their failure result.
#pragma once

#include <cstdint>

namespace kestrova {

struct RuntimeCommands {
    // Pixel access to a locked buffer; positions outside it are dropped (a read gives 0).
    int32_t (*readPixelFast)(int32_t x, int32_t y, int32_t buffer) = nullptr;
    void (*writePixelFast)(int32_t x, int32_t y, int32_t argb, int32_t buffer) = nullptr;
    // Locking a buffer for pixel access around a copy; absent in older executables.
    void (*lockBuffer)(int32_t buffer) = nullptr;
    void (*unlockBuffer)(int32_t buffer) = nullptr;
    bool ready() const { return readPixelFast && writePixelFast; }
};

const RuntimeCommands& runtimeCommands();

}  // namespace kestrova
