// The CD channel: tracks of the first CD drive (a cue sheet image stands in for one),
// played once, looped, or continuously on through the following tracks.
#pragma once

#include "runtime/sound/driver/sound_channel.h"

namespace tarsk {

enum class CdPlayMode { Continuous = 0, Once = 1, Looped = 2 };

class CdSoundChannel final : public EngineChannel {
public:
    using EngineChannel::EngineChannel;
    // Plays `track` (1-based) of drive 0; false when there is no such audio track.
    bool play(int32_t track, CdPlayMode mode);
    void setPitch(int32_t) override {}
    void setPan(float) override {}
    void set3D(audio::Vector3, audio::Vector3) override {}
};

}  // namespace tarsk
