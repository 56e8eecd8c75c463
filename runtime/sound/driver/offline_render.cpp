/*
 * Renders the engine's offline mix in step with the virtual clock and can write it to a WAV file.
 * `begin` records the starting time, and each `catchUp` renders the frames the elapsed time calls
 * for, in fixed blocks. `end` renders what remains and closes the file; the destructor closes a
 * file that was left open.
 */
#include "runtime/sound/driver/offline_render.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "runtime/host/gx_host.h"
#include "runtime/host/virtual_clock.h"

namespace tarsk {
namespace {
constexpr size_t kBlockFrames = 4096;
// A program that stood still for longer than this is not caught up in full.
constexpr int64_t kMostFramesAtOnce = 44100 * 60;
}  // namespace

OfflineRender::~OfflineRender() {
    if (record_) sf_close(record_);
}

void OfflineRender::begin(audio::Engine& engine) {
    // Only an offline engine on the virtual clock is rendered here; in every other case the later
    // calls return at once.
    active_ = engine.kind() == audio::OutputKind::Offline && virtualClockOn();
    if (!active_) return;
    startMillis_ = systemMillis();
    rendered_ = 0;
    const char* path = std::getenv("TARSK_AUDIO_RECORD");
    // Recording is optional: with the variable unset or empty, the mix is rendered but not
    // written.
    if (!path || !*path) return;
    SF_INFO info{};
    info.samplerate = engine.rate();
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    record_ = sf_open(path, SFM_WRITE, &info);
}

void OfflineRender::catchUp(audio::Engine& engine) {
    if (!active_) return;
    // The difference is taken through `uint32_t`, so a wrapped millisecond counter still gives the
    // elapsed time. Example: 1500 ms at 44100 Hz gives 66150 frames due.
    int64_t due = int64_t(uint32_t(systemMillis() - startMillis_)) * engine.rate() / 1000;
    // At most 60 seconds are rendered per call. Because `rendered_` is then set to `due`, a longer
    // gap is skipped rather than rendered later.
    int64_t frames = std::min(due - rendered_, kMostFramesAtOnce);
    if (frames <= 0) return;
    std::vector<float> block(kBlockFrames * 2);
    for (int64_t left = frames; left > 0;) {
        // Each block holds at most 4096 stereo frames, matching the buffer's 4096 × 2 floats.
        size_t n = size_t(std::min<int64_t>(left, kBlockFrames));
        engine.renderOffline(block.data(), n);
        if (record_) sf_writef_float(record_, block.data(), sf_count_t(n));
        left -= int64_t(n);
    }
    rendered_ = due;
}

void OfflineRender::end(audio::Engine& engine) {
    catchUp(engine);
    active_ = false;
    if (record_) sf_close(record_);
    record_ = nullptr;
}

}  // namespace tarsk
