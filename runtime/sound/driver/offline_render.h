// The offline output of a program run on the virtual clock: the mix is rendered in
// step with that clock and, when $TARSK_AUDIO_RECORD names a file, written there as a
// 44100 Hz stereo float WAV file. Without the virtual clock the owner renders it.
#pragma once

#include <cstdint>
#include <string>

#include "sound/engine/engine.h"

typedef struct sf_private_tag SNDFILE;

namespace tarsk {

class OfflineRender {
public:
    OfflineRender() = default;
    ~OfflineRender();
    OfflineRender(const OfflineRender&) = delete;
    OfflineRender& operator=(const OfflineRender&) = delete;

    // Starts the clock (and the recording) for an engine with offline output.
    void begin(audio::Engine& engine);
    // Renders every frame due by now that was not rendered yet.
    void catchUp(audio::Engine& engine);
    // Renders what is due and closes the recording.
    void end(audio::Engine& engine);

private:
    bool active_ = false;
    int32_t startMillis_ = 0;
    int64_t rendered_ = 0;
    SNDFILE* record_ = nullptr;
};

}  // namespace tarsk
