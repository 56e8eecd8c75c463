/*
 * Keeps a program's sounds and channel objects on one audio engine. `create` opens the engine,
 * starts the offline render and sets up an empty ring of sample channel slots plus the single CD
 * channel. A sound or channel handle is the object's address as a 32-bit value; it is accepted
 * only if the object is still in the driver's sets, and the sets also drive destruction. Each
 * playing call first catches up the offline render so that it acts at the program's current time.
 */
#include "runtime/sound/driver/sound_driver.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "runtime/host/arena.h"
#include "runtime/io/path_resolution.h"
#include "sound/engine/streams/source_channel.h"

namespace tarsk {
namespace {

// One sample holds at most ten minutes and 256 MiB of decoded sound (ten minutes of
// 48 kHz stereo fit; many channels or a high rate shorten it).
constexpr int64_t kMostSampleSeconds = 600;
constexpr int64_t kMostSampleBytes = int64_t(256) << 20;

// Example: 48 kHz stereo gives min(600 × 48000 = 28,800,000, 268,435,456 / 8 = 33,554,432), so the
// full ten minutes fit. With 8 channels the byte limit gives 8,388,608 frames, about 175 s at 48
// kHz. A channel count of zero or less skips the division.
int64_t mostSampleFrames(const audio::Source& source) {
    int64_t bySeconds = kMostSampleSeconds * source.rate();
    if (source.channels() <= 0) return bySeconds;
    return std::min(bySeconds, kMostSampleBytes / (int64_t(source.channels()) * int64_t(sizeof(float))));
}

// Names with these anywhere are music streams; any other name is a song.
bool isStreamName(const std::string& lowered) {
    // A match anywhere in the name counts, so "tune.wav.mid" is taken as a stream.
    for (const char* part : {".raw", ".wav", ".mp2", ".mp3", ".ogg", ".wma", ".asf"})
        if (lowered.find(part) != std::string::npos) return true;
    return false;
}

std::string lowered(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::unique_ptr<SoundDriver> SoundDriver::create() {
    std::unique_ptr<SoundDriver> driver(new SoundDriver);
    if (!driver->engine_.open(audio::outputKindFromEnvironment(), kOutputRate)) return nullptr;
    driver->offline_.begin(driver->engine_);
    // The 4096 slots start out null, and channel objects are made only when a slot is first used.
    driver->pool_.assign(kInitialPoolSlots, nullptr);
    driver->cd_ = driver->keep<CdSoundChannel>();
    return driver;
}

SoundDriver::~SoundDriver() {
    // The remaining frames are rendered while every channel still exists. Channel objects are then
    // destroyed (which stops their engine channels), then the sounds, and the engine is closed
    // last because the channels lock it.
    offline_.end(engine_);
    for (SoundChannel* channel : channels_) arenaDelete(channel);
    for (Sound* sound : sounds_) arenaDelete(sound);
    engine_.close();
}

template <class Kind, class... Args>
Kind* SoundDriver::keep(Args&&... args) {
    Kind* channel = arenaNew<Kind>(*this, std::forward<Args>(args)...);
    channels_.insert(channel);
    return channel;
}

Sound* SoundDriver::sound(int32_t handle) const {
    // A handle of any other value is only looked up in the set and never used as a pointer, so a
    // foreign handle gives null.
    auto* sound = reinterpret_cast<Sound*>(uintptr_t(uint32_t(handle)));
    return sounds_.count(sound) ? sound : nullptr;
}

SoundChannel* SoundDriver::channel(int32_t handle) const {
    auto* channel = reinterpret_cast<SoundChannel*>(uintptr_t(uint32_t(handle)));
    return channels_.count(channel) ? channel : nullptr;
}

Sound* SoundDriver::loadSound(const std::string& file, bool positional) {
    auto source = audio::openSourceFile(resolvePath(file));
    if (!source) return nullptr;
    auto data = audio::decodeSample(*source, mostSampleFrames(*source));
    if (!data) return nullptr;
    Sound* sound = arenaNew<Sound>();
    sound->driver = this;
    sound->sample.data = std::move(data);
    // The sample plays at its decoded rate; the other defaults are copied from the sample's
    // initial values (volume 255, pan 127, priority 128).
    sound->sample.frequency = sound->sample.data->rate;
    sound->sample.positional = positional;
    sound->defaultFrequency = sound->sample.frequency;
    sound->defaultVolume = sound->sample.volume;
    sound->defaultPan = sound->sample.pan;
    sound->defaultPriority = sound->sample.priority;
    sounds_.insert(sound);
    return sound;
}

void SoundDriver::freeSound(Sound* sound) {
    // An unknown or already freed sound is not in the set and is left alone.
    if (!sounds_.erase(sound)) return;
    arenaDelete(sound);
}

SoundChannel* SoundDriver::playSound(Sound& sound) { return startSample(sound, false, {}, {}); }

SoundChannel* SoundDriver::play3D(Sound& sound, audio::Vector3 position, audio::Vector3 velocity) {
    return startSample(sound, true, position, velocity);
}

SoundChannel* SoundDriver::startSample(Sound& sound, bool positional, audio::Vector3 position,
                                       audio::Vector3 velocity) {
    catchUp();
    // Default changes made since the last play are copied into the sample only when the sound is
    // next played.
    if (!sound.defaultsApplied) {
        sound.sample.frequency = sound.defaultFrequency;
        sound.sample.volume = sound.defaultVolume;
        sound.sample.pan = sound.defaultPan;
        sound.sample.priority = sound.defaultPriority;
        sound.defaultsApplied = true;
    }
    std::lock_guard<std::recursive_mutex> g(engine_.lock());
    // No more than 1024 engine channels play at once; past that, the play gives null.
    if (engine_.playingCount() >= kSoftwareChannels) return nullptr;
    SampleSoundChannel* object = takePoolChannel();
    auto channel = std::make_shared<audio::SampleChannel>(sound.sample.data);
    channel->loop = sound.sample.loop;
    // A positional sample starts paused, gets its place through `set3D`, and is only then resumed,
    // so its first frames already carry the spatial mix.
    object->start(std::move(channel), sound.sample.frequency, sound.sample.volume, sound.sample.pan, positional,
                  positional);
    if (positional) {
        object->set3D(position, velocity);
        object->setPaused(false);
    }
    return object;
}

// The next slot of the ring whose object is free, made when empty; the ring doubles
// when every object is playing.
SampleSoundChannel* SoundDriver::takePoolChannel() {
    for (size_t tried = 0; tried < pool_.size(); ++tried) {
        SampleSoundChannel*& slot = pool_[cursor_];
        cursor_ = (cursor_ + 1) % pool_.size();
        if (!slot) return slot = keep<SampleSoundChannel>();
        if (!slot->isPlaying()) return slot;
    }
    size_t first = pool_.size();
    pool_.resize(first * 2, nullptr);
    cursor_ = first + 1;
    return pool_[first] = keep<SampleSoundChannel>();
}

SoundChannel* SoundDriver::playMusic(const std::string& file) {
    catchUp();
    std::string name = lowered(file);
    // Music is keyed by its lower-cased name, so playing a name again restarts the existing object
    // instead of opening the file a second time.
    if (auto found = music_.find(name); found != music_.end()) {
        if (auto* stream = dynamic_cast<StreamSoundChannel*>(found->second)) stream->restart();
        if (auto* song = dynamic_cast<SongSoundChannel*>(found->second)) song->restart();
        return found->second;
    }
    auto source = audio::openSourceFile(resolvePath(file));
    if (!source) return nullptr;
    std::shared_ptr<audio::Channel> channel = std::make_shared<audio::SourceChannel>(std::move(source));
    EngineChannel* music;
    // Stream or song is decided by name only; both get the same source channel.
    if (isStreamName(name)) {
        auto* stream = keep<StreamSoundChannel>(channel);
        stream->restart();
        music = stream;
    } else {
        auto* song = keep<SongSoundChannel>(channel);
        song->restart();
        music = song;
    }
    music_[name] = music;
    return music;
}

SoundChannel* SoundDriver::playCDTrack(int32_t track, int32_t mode) {
    catchUp();
    cd_->stop();
    // Mode 2 loops, mode 3 plays on through the following tracks, and any other mode plays once.
    // The CD object is returned even when `play` fails.
    cd_->play(track, mode == 2 ? CdPlayMode::Looped : mode == 3 ? CdPlayMode::Continuous : CdPlayMode::Once);
    return cd_;
}

void SoundDriver::setListenerFactors(float rolloff, float doppler, float distance) {
    catchUp();
    listener_.rolloff = rolloff;
    listener_.doppler = doppler;
    listener_.distance = distance;
}

void SoundDriver::setListener(audio::Vector3 position, audio::Vector3 velocity, audio::Vector3 forward,
                              audio::Vector3 up) {
    catchUp();
    listener_.position = position;
    listener_.velocity = velocity;
    listener_.forward = forward;
    listener_.up = up;
    std::lock_guard<std::recursive_mutex> g(engine_.lock());
    // A listener move recomputes every positional pool channel. `setListenerFactors` recomputes
    // none, so new factors apply at the next recompute.
    for (SampleSoundChannel* object : pool_)
        if (object && object->positional()) object->applySettings();
}

}  // namespace tarsk
