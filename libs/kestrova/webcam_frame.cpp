// A webcam frame (the capture library's pixel buffer, a bank of width × height
// 0xFFRRGGBB pixels) drawn into a locked texture buffer.
#include "program_memory.h"
#include "runtime_commands.h"

using namespace kestrova;

// 1 when drawn; 0 when the bank does not hold the frame or the pixel commands are missing.
KV_EXPORT int32_t CopyWebcam(int32_t pixels, int32_t buffer, int32_t width, int32_t height) {
    const RuntimeCommands& runtime = runtimeCommands();
    BankView frame(pixels);
    if (!runtime.ready() || width < 1 || height < 1 || !frame.holds(0, int64_t(width) * height * 4)) return 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            runtime.writePixelFast(x, y, frame.readInt(uint32_t((y * width + x) * 4)) | int32_t(0xFF000000), buffer);
    return 1;
}
