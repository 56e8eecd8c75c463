// A player's sound goes into a push stream of the audio library, in the stream's own rate,
// channel count and sample format, so that the player's effects apply to it.
#include <bass.h>

#include "program_memory.h"
#include "video/video_slots.h"

using namespace kestrova;

namespace {

struct SoundFormat {
    const char* samples;
    uint32_t bytesPerSample;
};

SoundFormat formatOf(const BASS_CHANNELINFO& info) {
    if (info.flags & BASS_SAMPLE_FLOAT) return {"FL32", 4};
    if (info.flags & BASS_SAMPLE_8BITS) return {"U8", 1};
    return {"S16N", 2};
}

void play(void* opaque, const void* samples, unsigned count, int64_t) {
    auto* slot = static_cast<VideoSlot*>(opaque);
    BASS_StreamPutData(slot->soundStream, samples, count * slot->soundFrameBytes);
}

}  // namespace

// The player's sound into the push stream from now on (set it while stopped); 1, or 0 for
// an unknown player or a stream that is not a channel of the audio library.
KV_EXPORT int32_t vlc_media_setup_audio(int32_t player, int32_t stream) {
    VideoSlot* slot = videoSlot(player);
    BASS_CHANNELINFO info{};
    if (!slot || !BASS_ChannelGetInfo(DWORD(stream), &info) || info.chans == 0) return 0;
    SoundFormat format = formatOf(info);
    slot->soundStream = uint32_t(stream);
    slot->soundFrameBytes = format.bytesPerSample * info.chans;
    libvlc_audio_set_callbacks(slot->player, play, nullptr, nullptr, nullptr, nullptr, slot);
    libvlc_audio_set_format(slot->player, format.samples, info.freq, info.chans);
    return 1;
}
