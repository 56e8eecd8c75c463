/*
 * Keeps the offline engine's output in step with a virtual millisecond clock that the host program
 * exports, and can also record that output. offlineClockStart finds the clock with dlsym, stores
 * its start value and may open a WAV file. offlineClockCatchUp turns the elapsed virtual
 * milliseconds into a frame count and renders the part not yet rendered, block by block.
 * offlineClockStop renders what is still due and closes the file. All three share one heap-held
 * OfflineClock and work under the state lock.
 */
#include "offline_clock.h"

#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "registry.h"

namespace tarsk::bass {
namespace {

// Frames per render call; the buffer is stereo, so each block holds 8192 floats.
constexpr int64_t kBlockFrames = 4096;
// A program that stood still longer than this is not caught up in full.
constexpr int64_t kMostSecondsAtOnce = 60;

struct OfflineClock {
  int32_t (*millis)() = nullptr;
  // rendering stops nested catch-ups. The state lock is recursive, so code called from inside
  // renderOffline on the same thread returns at once instead of rendering again.
  bool active = false, rendering = false;
  int32_t startMillis = 0;
  int64_t rendered = 0;
  SNDFILE* record = nullptr;
};

OfflineClock& clock() {
  static OfflineClock* made = new OfflineClock;  // outlives the library's other statics
  return *made;
}

}  // namespace

void offlineClockStart() {
  auto g = lockState();
  OfflineClock& c = clock();
  c.active = false;
  if (state().engine.kind() != tarsk::audio::OutputKind::Offline) return;
  // RTLD_DEFAULT searches the process's global symbols, so a function exported by the executable
  // itself is found.
  c.millis = reinterpret_cast<int32_t (*)()>(dlsym(RTLD_DEFAULT, "tarsk_virtual_millis"));
  // A negative reading means the program's clock is not virtual, so the clock stays inactive.
  if (!c.millis || c.millis() < 0) return;
  c.active = true;
  c.startMillis = c.millis();
  c.rendered = 0;
  const char* path = std::getenv("TARSK_BASS_RECORD");
  // An empty variable means no recording, and a file that is already open is kept.
  if (!path || !*path || c.record) return;
  SF_INFO info{};
  info.samplerate = state().engine.rate();
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  c.record = sf_open(path, SFM_WRITE, &info);
}

void offlineClockCatchUp() {
  auto g = lockState();
  OfflineClock& c = clock();
  if (!c.active || c.rendering) return;
  int rate = state().engine.rate();
  // The difference is taken modulo 2^32, so a counter that wraps still gives the elapsed time. For
  // example, 1500 ms at 48000 Hz gives 72000 frames due.
  int64_t due = int64_t(uint32_t(c.millis() - c.startMillis)) * rate / 1000;
  // At 48000 Hz the cap is 2,880,000 frames.
  int64_t frames = std::min(due - c.rendered, kMostSecondsAtOnce * rate);
  if (frames <= 0) return;
  c.rendering = true;
  std::vector<float> block(kBlockFrames * 2);
  for (int64_t left = frames; left > 0;) {
    int64_t n = std::min(left, kBlockFrames);
    state().engine.renderOffline(block.data(), size_t(n));
    if (c.record) sf_writef_float(c.record, block.data(), sf_count_t(n));
    left -= n;
  }
  c.rendering = false;
  // rendered is set to due, not to rendered plus frames, so any frames cut off by the cap are
  // dropped for good.
  c.rendered = due;
}

void offlineClockStop() {
  offlineClockCatchUp();
  auto g = lockState();
  OfflineClock& c = clock();
  c.active = false;
  if (c.record) sf_close(c.record);
  c.record = nullptr;
}

}  // namespace tarsk::bass
