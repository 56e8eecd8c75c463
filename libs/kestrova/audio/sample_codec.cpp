/*
 * Converts one sample at a time between the audio library's formats and floats in -1..1; the flags
 * give the width (1, 2 or 4 bytes), and `index` counts samples, not bytes.
 */
#include "audio/sample_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bass.h"

namespace kestrova {

int bytesPerSample(uint32_t flags) {
    if (flags & BASS_SAMPLE_FLOAT) return 4;
    return (flags & BASS_SAMPLE_8BITS) ? 1 : 2;
}

float readSample(const uint8_t* data, size_t index, int bytes) {
    if (bytes == 1) return (float(data[index]) - 128.0f) / 128.0f;
    if (bytes == 2) {
        int16_t v;
        std::memcpy(&v, data + index * 2, 2);
        return float(v) / 32768.0f;
    }
    float v;
    std::memcpy(&v, data + index * 4, 4);
    return v;
}

void writeSample(uint8_t* data, size_t index, int bytes, float value) {
    // NaN becomes silence, and the clamp bounds the scaling: 1.0 gives 256 for 8-bit and 32768 for
    // 16-bit, which the min caps to 255 and 32767.
    value = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
    if (bytes == 1) {
        data[index] = uint8_t(std::lround(std::min(value * 128.0f + 128.0f, 255.0f)));
    } else if (bytes == 2) {
        auto v = int16_t(std::lround(std::min(value * 32768.0f, 32767.0f)));
        std::memcpy(data + index * 2, &v, 2);
    } else {
        std::memcpy(data + index * 4, &value, 4);
    }
}

}  // namespace kestrova
