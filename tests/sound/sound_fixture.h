// Sound command tests: a program with the audio module on the offline output, sound
// files written for the test, and the mix rendered on demand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/host/gx_host.h"
#include "runtime/sound/driver/sound_driver.h"
#include "support/measure.h"
#include "support/sound_files.h"
#include "tarsk_commands.h"
#include "tests/support/command_calls.h"
#include "tests/support/program_frame.h"

namespace tarsk::test {

using audio::testing::Signal;

// Runs body as a program with the basic and audio modules; "" when no error ended it.
inline std::string runWithSound(std::function<void()> body, bool debug = true) {
    return runAsProgram(std::move(body), {.modules = {"basic", "audio"}, .debugChecks = debug});
}

inline SoundDriver& driver() { return *currentHost()->audio(); }

// The next `seconds` of the mix, interleaved stereo.
inline std::vector<float> render(double seconds) {
    std::vector<float> out(size_t(seconds * SoundDriver::kOutputRate) * 2);
    EXPECT_TRUE(driver().engine().renderOffline(out.data(), out.size() / 2));
    return out;
}

// One side (0 left, 1 right) of interleaved stereo.
inline std::vector<float> side(const std::vector<float>& stereo, int which) {
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[i * 2 + which];
    return out;
}

// A sound file of the signal in a scratch folder; its path.
inline std::string soundFile(const std::string& name, const Signal& signal,
                             audio::testing::FileFormat format = audio::testing::FileFormat::Wav) {
    static const std::string folder = audio::testing::scratchDirectory("sound-commands");
    std::string path = folder + "/" + name;
    EXPECT_TRUE(audio::testing::writeSoundFile(path, format, signal));
    return path;
}

// A mono signal holding `level` throughout.
inline Signal constant(float level, double seconds) {
    return audio::testing::generated(size_t(seconds * 44100), 44100, 1, [level](size_t) { return level; });
}

}  // namespace tarsk::test
