/*
 * Converts between the command, library and engine units for volume and pan, and applies them to
 * engine channels. Each setter stores the library value and then calls `applySettings`, which
 * turns the stored frequency, volume and pan into the engine channel's values under the engine
 * lock. For positional channels, the listener's spatial mix also feeds into those values. `start`
 * replaces the playing channel, and the music classes restart theirs through it.
 */
#include "runtime/sound/driver/sound_channel.h"

#include <cmath>
#include <mutex>

#include "runtime/sound/driver/sound_driver.h"

namespace tarsk {

// Example: 1.0 gives 255, 0.5 gives trunc(127.5) = 127, and 0 gives 0.
int32_t libraryVolume(float volume) { return int32_t(std::trunc(volume * 255.0f)); }
// Example: -1 gives 0, 0 gives trunc(127.5) = 127, and 1 gives 255.
int32_t libraryPan(float pan) { return int32_t(std::trunc((pan + 1.0f) * 127.5f)); }
float engineGain(int32_t volume) { return float(std::clamp(volume, 0, 255)) / 255.0f; }
float enginePan(int32_t pan) {
    pan = std::clamp(pan, 0, 255);
    // The divisor differs on each side so that 0 maps to exactly -1, 127 to 0 and 255 to exactly
    // +1.
    return pan <= 127 ? float(pan - 127) / 127.0f : float(pan - 127) / 128.0f;
}

EngineChannel::~EngineChannel() { stop(); }

void EngineChannel::stop() {
    std::lock_guard<std::recursive_mutex> g(driver_.engine().lock());
    if (channel_) driver_.engine().stop(*channel_);
    channel_.reset();
}

// Resuming calls play only on a paused channel, so a channel that has finished is not started
// again.
void EngineChannel::setPaused(bool paused) {
    std::lock_guard<std::recursive_mutex> g(driver_.engine().lock());
    if (!channel_) return;
    if (paused) {
        driver_.engine().pause(*channel_);
    } else if (channel_->state == audio::ChannelState::Paused) {
        driver_.engine().play(channel_);
    }
}

void EngineChannel::setPitch(int32_t hertz) {
    frequency_ = hertz;
    applySettings();
}

void EngineChannel::setVolume(float volume) {
    volume_ = libraryVolume(volume);
    applySettings();
}

void EngineChannel::setPan(float pan) {
    pan_ = libraryPan(pan);
    applySettings();
}

void EngineChannel::set3D(audio::Vector3 position, audio::Vector3 velocity) {
    // Catches up the offline render first, so the new place takes effect from the current moment.
    driver_.catchUp();
    position_ = position;
    velocity_ = velocity;
    applySettings();
}

bool EngineChannel::isPlaying() {
    std::lock_guard<std::recursive_mutex> g(driver_.engine().lock());
    return channel_ && driver_.engine().isPlaying(*channel_);
}

void EngineChannel::start(std::shared_ptr<audio::Channel> channel, int32_t frequency, int32_t volume, int32_t pan,
                          bool positional, bool paused) {
    // Whatever was playing on this object is stopped before it is replaced.
    stop();
    std::lock_guard<std::recursive_mutex> g(driver_.engine().lock());
    channel_ = std::move(channel);
    frequency_ = frequency;
    volume_ = volume;
    pan_ = pan;
    positional_ = positional;
    position_ = velocity_ = {};
    // Rewinds the channel, because a shared stream or song channel may be started again after it
    // has played.
    channel_->seek(0);
    applySettings();
    driver_.engine().play(channel_);
    // A paused start lets the caller set the place of a positional channel before any of it is
    // heard.
    if (paused) driver_.engine().pause(*channel_);
}

void EngineChannel::applySettings() {
    std::lock_guard<std::recursive_mutex> g(driver_.engine().lock());
    if (!channel_) return;
    // The frequency is held at 1 Hz or more.
    float frequency = float(std::max(frequency_, 1));
    float gain = engineGain(volume_), pan = enginePan(pan_);
    // For a positional channel, the spatial mix scales the frequency and gain and replaces the
    // stored pan entirely.
    if (positional_) {
        audio::SpatialMix mix = audio::spatialMix(driver_.listener(), position_, velocity_);
        frequency *= mix.frequency;
        gain *= mix.gain;
        pan = mix.pan;
    }
    channel_->frequency = frequency;
    channel_->volume = gain;
    channel_->pan = pan;
}

// A stream restarts at its own rate, at full volume (255) and centred.
void StreamSoundChannel::restart() { start(stream_, stream_->rate(), 255, 127, false, false); }

void SongSoundChannel::restart() { start(song_, song_->rate(), volume(), 127, false, false); }

}  // namespace tarsk
