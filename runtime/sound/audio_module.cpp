// The audio commands: sounds, channels, music files and CD tracks on the host's sound
// driver. Without a driver the loading and playing commands give 0 and the rest have
// only handle 0 to act on.
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"
#include "runtime/host/registry.h"
#include "runtime/host/runtime_error.h"
#include "runtime/language/strings.h"
#include "runtime/sound/driver/sound_driver.h"

using namespace tarsk;

namespace {

// The current host's driver, or null without a host or audio. An existing driver first catches up
// its offline render, so each command acts at the program's current time.
SoundDriver* driver() {
    gxHost* host = currentHost();
    SoundDriver* audio = host ? host->audio() : nullptr;
    if (audio) audio->catchUp();
    return audio;
}

// The sound of a non-zero handle; "Sound does not exist" for anything else.
Sound& liveSound(int32_t handle) {
    SoundDriver* audio = driver();
    Sound* sound = audio ? audio->sound(handle) : nullptr;
    // A missing driver reports the same error as an unknown handle.
    if (!sound) runtimeError("Sound does not exist");
    return *sound;
}

// The channel of a handle; null for 0 and for anything that is no channel of the driver.
SoundChannel* channelOf(int32_t handle) {
    // Handle 0 gives null without consulting the driver, and so without catching it up.
    SoundDriver* audio = handle ? driver() : nullptr;
    return audio ? audio->channel(handle) : nullptr;
}

int32_t load(tbString* file, bool positional) {
    std::string name = stringTake(file);
    SoundDriver* audio = driver();
    // Without a driver, no sound is loaded and the handle is 0.
    return audio ? handleOf(audio->loadSound(name, positional)) : 0;
}

}  // namespace

extern "C" {

int32_t _floadsound(tbString* file) { return load(file, false); }
int32_t _fload3dsound(tbString* file) { return load(file, true); }

void _ffreesound(int32_t sound) {
    // Handle 0 is ignored; any other unknown handle raises "Sound does not exist".
    if (sound) driver()->freeSound(&liveSound(sound));
}

void _floopsound(int32_t sound) {
    if (sound) liveSound(sound).sample.loop = true;
}

void _fsoundpitch(int32_t sound, int32_t pitch) {
    if (!sound) return;
    Sound& s = liveSound(sound);
    s.defaultFrequency = pitch;
    // These setters only store library-unit defaults. Clearing `defaultsApplied` makes the next
    // play copy them into the sample; for example, SoundVolume 0.5 stores 127.
    s.defaultsApplied = false;
}

void _fsoundvolume(int32_t sound, float volume) {
    if (!sound) return;
    Sound& s = liveSound(sound);
    s.defaultVolume = libraryVolume(volume);
    s.defaultsApplied = false;
}

void _fsoundpan(int32_t sound, float pan) {
    if (!sound) return;
    Sound& s = liveSound(sound);
    s.defaultPan = libraryPan(pan);
    s.defaultsApplied = false;
}

int32_t _fplaysound(int32_t sound) {
    if (!sound) return 0;
    Sound& s = liveSound(sound);
    // Played through the driver the sound was loaded into.
    return handleOf(s.driver->playSound(s));
}

int32_t _fplaymusic(tbString* file) {
    std::string name = stringTake(file);
    SoundDriver* audio = driver();
    return audio ? handleOf(audio->playMusic(name)) : 0;
}

int32_t _fplaycdtrack(int32_t track, int32_t mode) {
    SoundDriver* audio = driver();
    // The mode is passed on unchanged; the driver maps 2 to looped, 3 to continuous and any other
    // value to once.
    return audio ? handleOf(audio->playCDTrack(track, mode)) : 0;
}

void _fstopchannel(int32_t channel) {
    // The channel commands do nothing for handle 0 or for a handle that is not a channel object of
    // the driver.
    if (SoundChannel* c = channelOf(channel)) c->stop();
}
void _fpausechannel(int32_t channel) {
    if (SoundChannel* c = channelOf(channel)) c->setPaused(true);
}
void _fresumechannel(int32_t channel) {
    if (SoundChannel* c = channelOf(channel)) c->setPaused(false);
}
void _fchannelpitch(int32_t channel, int32_t pitch) {
    if (SoundChannel* c = channelOf(channel)) c->setPitch(pitch);
}
void _fchannelvolume(int32_t channel, float volume) {
    if (SoundChannel* c = channelOf(channel)) c->setVolume(volume);
}
void _fchannelpan(int32_t channel, float pan) {
    if (SoundChannel* c = channelOf(channel)) c->setPan(pan);
}
int32_t _fchannelplaying(int32_t channel) {
    SoundChannel* c = channelOf(channel);
    // An unknown handle counts as not playing.
    return c && c->isPlaying() ? 1 : 0;
}
}

namespace tarsk {

// Each command's signature string is registered with the address of its C function.
#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void audio_link(Registrar add) {
    ADD("%LoadSound$filename", _floadsound);
    ADD("%Load3DSound$filename", _fload3dsound);
    ADD("FreeSound%sound", _ffreesound);
    ADD("LoopSound%sound", _floopsound);
    ADD("SoundPitch%sound%pitch", _fsoundpitch);
    ADD("SoundVolume%sound#volume", _fsoundvolume);
    ADD("SoundPan%sound#pan", _fsoundpan);
    ADD("%PlaySound%sound", _fplaysound);
    ADD("%PlayMusic$midifile", _fplaymusic);
    ADD("%PlayCDTrack%track%mode=1", _fplaycdtrack);
    ADD("StopChannel%channel", _fstopchannel);
    ADD("PauseChannel%channel", _fpausechannel);
    ADD("ResumeChannel%channel", _fresumechannel);
    ADD("ChannelPitch%channel%pitch", _fchannelpitch);
    ADD("ChannelVolume%channel#volume", _fchannelvolume);
    ADD("ChannelPan%channel#pan", _fchannelpan);
    ADD("%ChannelPlaying%channel", _fchannelplaying);
}
#undef ADD

bool audio_create() {
    // Always reports success; whether audio started shows later as `host->audio()` being null or
    // not.
    currentHost()->startAudio();
    return true;
}

void audio_destroy() {
    // Tolerates having no current host.
    if (gxHost* host = currentHost()) host->stopAudio();
}

}  // namespace tarsk
