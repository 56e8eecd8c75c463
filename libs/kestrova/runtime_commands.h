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
    // Rows of ARGB pixels `pitch` bytes apart into a buffer, locked for the copy.
    void (*writeArgbRows)(int32_t buffer, const uint8_t* rows, int32_t pitch, int32_t width, int32_t height) = nullptr;
    bool ready() const { return readPixelFast && writePixelFast; }
};

const RuntimeCommands& runtimeCommands();

}  // namespace kestrova
