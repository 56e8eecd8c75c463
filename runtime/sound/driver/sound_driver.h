// The sound driver of a running program, on the audio engine: the loaded sounds, the
// pool of sample channels, music by lower-cased file name, the CD channel and the
// listener that positional channels are heard with.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/sound/driver/cd_channel.h"
#include "runtime/sound/driver/offline_render.h"
#include "runtime/sound/driver/sound_channel.h"
#include "sound/engine/engine.h"
#include "sound/engine/spatial.h"
#include "sound/engine/streams/sample_channel.h"

namespace tarsk {

class SoundDriver;

// A loaded sample; the defaults are in library units.
struct Sound {
    SoundDriver* driver;
    bool defaultsApplied = true;
    int32_t defaultFrequency, defaultVolume, defaultPan, defaultPriority;
    // The library sample: its data, the defaults it plays with, its loop mode.
    struct Sample {
        std::shared_ptr<const audio::SampleData> data;
        int32_t frequency, volume = 255, pan = 127, priority = 128;
        bool loop = false;
        bool positional = false;
    } sample;
};

class SoundDriver {
public:
    static constexpr int32_t kOutputRate = 44100;
    static constexpr size_t kSoftwareChannels = 1024;
    static constexpr size_t kInitialPoolSlots = 4096;

    // Null when the engine cannot start its output.
    static std::unique_ptr<SoundDriver> create();
    ~SoundDriver();

    Sound* loadSound(const std::string& file, bool positional);
    void freeSound(Sound* sound);
    // The live sound of a handle, or null.
    Sound* sound(int32_t handle) const;
    // The pool channel now playing the sound, or null when none could start.
    SoundChannel* playSound(Sound& sound);
    SoundChannel* play3D(Sound& sound, audio::Vector3 position, audio::Vector3 velocity);
    SoundChannel* playMusic(const std::string& file);
    SoundChannel* playCDTrack(int32_t track, int32_t mode);
    // A channel object of this driver (pool, music or CD), or null for anything else.
    SoundChannel* channel(int32_t handle) const;

    void setListenerFactors(float rolloff, float doppler, float distance);
    void setListener(audio::Vector3 position, audio::Vector3 velocity, audio::Vector3 forward, audio::Vector3 up);
    const audio::SpatialListener& listener() const { return listener_; }

    audio::Engine& engine() { return engine_; }
    // With the offline output: renders the mix up to the program's clock.
    void catchUp() { offline_.catchUp(engine_); }

private:
    SoundDriver() = default;
    SoundChannel* startSample(Sound& sound, bool positional, audio::Vector3 position, audio::Vector3 velocity);
    SampleSoundChannel* takePoolChannel();
    template <class Kind, class... Args>
    Kind* keep(Args&&... args);

    audio::Engine engine_;
    OfflineRender offline_;
    audio::SpatialListener listener_;
    std::set<Sound*> sounds_;
    std::vector<SampleSoundChannel*> pool_;
    size_t cursor_ = 0;
    std::map<std::string, EngineChannel*> music_;
    CdSoundChannel* cd_ = nullptr;
    // Every channel object, for handle checks and destruction.
    std::set<SoundChannel*> channels_;
};

}  // namespace tarsk
