// Channel positions in bytes and seconds as 32-bit values. A position that 32 bits
// cannot hold (past 2 GiB of decoded sound) is a failure, never a wrapped value.
#include <cstdint>
#include <limits>

#include "bass.h"
#include "program_memory.h"

KV_EXPORT int32_t KVBASS_ChannelSeconds2Bytes(int32_t channel, float seconds) {
    QWORD bytes = BASS_ChannelSeconds2Bytes(DWORD(channel), double(seconds));
    if (bytes == QWORD(-1) || bytes > QWORD(std::numeric_limits<int32_t>::max())) return -1;
    return int32_t(bytes);
}

KV_EXPORT int32_t KVBASS_ChannelSetPosition(int32_t channel, int32_t position) {
    if (position < 0) return 0;
    return BASS_ChannelSetPosition(DWORD(channel), QWORD(position), BASS_POS_BYTE) ? 1 : 0;
}

KV_EXPORT float KVBASS_ChannelBytes2Seconds(int32_t channel, int32_t position) {
    if (position < 0) return -1.0f;
    double seconds = BASS_ChannelBytes2Seconds(DWORD(channel), QWORD(position));
    return seconds < 0 ? -1.0f : float(seconds);
}
