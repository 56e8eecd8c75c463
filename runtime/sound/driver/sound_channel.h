// The channel objects a program holds by handle: sample channels of the pool, music
// streams and songs, and the CD channel. Volumes and pans arrive in command units
// (volume 1.0 full, pan -1 left .. 1 right) and are kept in library units (0..255).
#pragma once

#include <cstdint>
#include <memory>

#include "sound/engine/channel.h"
#include "sound/engine/spatial.h"

namespace tarsk {

class SoundDriver;

// Command units to library units, truncating toward zero.
int32_t libraryVolume(float volume);
int32_t libraryPan(float pan);
// Library units to the engine's linear gain and -1..1 pan (127 is the centre).
float engineGain(int32_t volume);
float enginePan(int32_t pan);

class SoundChannel {
public:
    explicit SoundChannel(SoundDriver& driver) : driver_(driver) {}
    virtual ~SoundChannel() = default;
    SoundChannel(const SoundChannel&) = delete;
    SoundChannel& operator=(const SoundChannel&) = delete;

    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setPitch(int32_t hertz) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setPan(float pan) = 0;
    virtual void set3D(audio::Vector3 position, audio::Vector3 velocity) {}
    virtual bool isPlaying() = 0;

protected:
    SoundDriver& driver_;
};

// A playing engine channel with the library's frequency, volume and pan, and for a
// positional channel its place and velocity, which the listener turns into the
// engine's settings.
class EngineChannel : public SoundChannel {
public:
    using SoundChannel::SoundChannel;
    ~EngineChannel() override;
    void stop() override;
    void setPaused(bool paused) override;
    void setPitch(int32_t hertz) override;
    void setVolume(float volume) override;
    void setPan(float pan) override;
    void set3D(audio::Vector3 position, audio::Vector3 velocity) override;
    bool isPlaying() override;

    // Starts `channel` with these library values (paused when asked).
    void start(std::shared_ptr<audio::Channel> channel, int32_t frequency, int32_t volume, int32_t pan,
               bool positional, bool paused);
    // Recomputes the engine's settings after a listener change (lock held).
    void applySettings();
    bool positional() const { return positional_; }
    int32_t volume() const { return volume_; }

protected:
    std::shared_ptr<audio::Channel> channel_;  // null while unused

private:
    int32_t frequency_ = 44100, volume_ = 255, pan_ = 127;
    bool positional_ = false;
    audio::Vector3 position_, velocity_;
};

// A sample channel of the pool.
class SampleSoundChannel final : public EngineChannel {
public:
    using EngineChannel::EngineChannel;
};

// Music played as a stream: restarted by playing it again from the start.
class StreamSoundChannel final : public EngineChannel {
public:
    StreamSoundChannel(SoundDriver& driver, std::shared_ptr<audio::Channel> stream)
        : EngineChannel(driver), stream_(std::move(stream)) {}
    void restart();

private:
    std::shared_ptr<audio::Channel> stream_;
};

// Music played as a song (tracker module or MIDI file): pitch and pan do nothing; its
// volume is the song's master volume.
class SongSoundChannel final : public EngineChannel {
public:
    SongSoundChannel(SoundDriver& driver, std::shared_ptr<audio::Channel> song)
        : EngineChannel(driver), song_(std::move(song)) {}
    void restart();
    void setPitch(int32_t) override {}
    void setPan(float) override {}

private:
    std::shared_ptr<audio::Channel> song_;
};

}  // namespace tarsk
