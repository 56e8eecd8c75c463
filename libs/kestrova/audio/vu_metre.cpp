// The sound meter: the first 128 values of an FFT (floats, as the audio library's
// BASS_ChannelGetData gives them) drawn as bars into a locked 128 x 32 texture buffer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "program_memory.h"
#include "runtime_commands.h"

using namespace kestrova;

namespace {
constexpr int32_t kBars = 128, kHeight = 32;

// Green at the foot of a bar to red at the top of the meter, opaque.
int32_t barColour(int32_t row) {
    int32_t red = 255 * row / (kHeight - 1);
    return int32_t(0xFF000000u | uint32_t(red) << 16 | uint32_t(255 - red / 2) << 8);
}
}  // namespace

// 1 when drawn; 0 when the bank holds fewer than 128 floats or the pixel commands are missing.
// A bar's height is the square root of its magnitude (quiet bins stay visible), full at 1.
KV_EXPORT int32_t UpdateVuMetre(int32_t bank, int32_t buffer) {
    const RuntimeCommands& runtime = runtimeCommands();
    BankView fft(bank);
    if (!runtime.ready() || !fft.holds(0, kBars * 4)) return 0;
    for (int32_t x = 0; x < kBars; ++x) {
        float value;
        std::memcpy(&value, fft.data() + x * 4, 4);
        if (!std::isfinite(value) || value < 0) value = 0;
        int32_t bar = std::min(kHeight, int32_t(std::lround(std::sqrt(value) * kHeight)));
        for (int32_t row = 0; row < kHeight; ++row)
            runtime.writePixelFast(x, kHeight - 1 - row, row < bar ? barColour(row) : 0, buffer);
    }
    return 1;
}
