/*
 * Lists audio capture devices and opens one through SDL, passing each captured block to a sink as
 * interleaved float frames. When `$TARSK_CAPTURE_DEVICES` is set, its names replace the device
 * list, and an index among them opens the default capture device. Each query or open holds its own
 * reference to SDL's audio subsystem; SDL counts these, so a device keeps the subsystem up until
 * it is destroyed.
 */
#include "sound/engine/capture.h"

#include <SDL.h>

#include <cstdlib>
#include <sstream>

namespace tarsk::audio {
namespace {

// Stand-in device names from $TARSK_CAPTURE_DEVICES (separated by ':'); each of them
// records from the default capture device. Empty when the variable is not set.
std::vector<std::string> standInNames() {
  std::vector<std::string> names;
  const char* list = std::getenv("TARSK_CAPTURE_DEVICES");
  if (!list || !*list) return names;
  std::istringstream in(list);
  // Example: "a:b" gives two names, while "a::b" gives three, with an empty middle one.
  for (std::string name; std::getline(in, name, ':');) names.push_back(name);
  return names;
}

// Keeps the SDL audio subsystem up for the duration of a query or a device.
struct AudioSubsystem {
  AudioSubsystem() : ok(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
  ~AudioSubsystem() { if (ok) SDL_QuitSubSystem(SDL_INIT_AUDIO); }
  bool ok;
};

}  // namespace

std::vector<std::string> captureDeviceNames() {
  if (auto names = standInNames(); !names.empty()) return names;
  AudioSubsystem audio;
  std::vector<std::string> names;
  if (!audio.ok) return names;
  // The argument 1 asks SDL for capture devices, not playback ones.
  int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    names.emplace_back(name ? name : "");
  }
  return names;
}

std::unique_ptr<Capture> Capture::open(int index, int rate, int channels, Sink sink) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  std::unique_ptr<Capture> c(new Capture);
  c->channels_ = channels;
  c->sink_ = std::move(sink);
  const char* name = nullptr;
  auto standIns = standInNames();
  // An index past the names from the variable fails; any index within them leaves `name` null,
  // which opens the default device.
  if (!standIns.empty() && index >= static_cast<int>(standIns.size())) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // A negative index also leaves `name` null and opens the default device.
  if (index >= 0 && standIns.empty()) {
    if (index >= SDL_GetNumAudioDevices(1)) { SDL_QuitSubSystem(SDL_INIT_AUDIO); return nullptr; }
    name = SDL_GetAudioDeviceName(index, 1);
  }
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 1024;
  want.callback = &Capture::callback;
  want.userdata = c.get();
  // The allowed-changes flag is 0, so SDL converts to the requested float format, rate and channel
  // count, and `have` is not needed.
  c->device_ = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
  // The subsystem is released here because the destructor releases it only for an opened device.
  if (c->device_ == 0) { SDL_QuitSubSystem(SDL_INIT_AUDIO); return nullptr; }
  return c;
}

Capture::~Capture() {
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

// SDL opens devices paused, so capture begins only after `pause(false)`.
void Capture::pause(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

void Capture::callback(void* user, unsigned char* stream, int bytes) {
  auto* self = static_cast<Capture*>(user);
  // Runs on SDL's audio thread. Example: 4096 bytes of stereo float are 4096 / 8 = 512 frames.
  size_t frames = static_cast<size_t>(bytes) / (sizeof(float) * self->channels_);
  self->sink_(reinterpret_cast<const float*>(stream), frames);
}

}  // namespace tarsk::audio
