// Samples in the audio library's formats (flags 8-bit, float, else 16-bit), one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrova {

int bytesPerSample(uint32_t flags);
// Sample `index` of `data` as -1..1.
float readSample(const uint8_t* data, size_t index, int bytes);
// Stores `value` (clamped to -1..1) as sample `index` of `data`.
void writeSample(uint8_t* data, size_t index, int bytes, float value);

}  // namespace kestrova
