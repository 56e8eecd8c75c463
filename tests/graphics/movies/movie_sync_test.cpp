// Picture and sound of a movie keep together: a test pattern (a frame counter at 25 fps)
// whose tone sounds in the odd seconds only, drawn at irregular, sometimes long intervals
// on the virtual clock; the tone's onsets in the recorded offline mix tell where the sound
// is, the frames drawn just after them must be the frames of that moment, within one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/host/gx_host.h"
#include "runtime/sound/driver/sound_driver.h"
#include "tarsk_commands.h"
#include "tests/graphics/movies/movie_support.h"
#include "tests/support/command_calls.h"

using namespace tarsk;
using namespace tarsk::test::movies;
using test::S;

namespace {

constexpr int kWidth = 160, kHeight = 120, kFrameMs = 40, kSeconds = 6;

std::string tonedPattern() {
    std::string path = folder() + "/odd-seconds.mkv";
    ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=6"
           " -f lavfi -i 'aevalsrc=if(mod(floor(t)\\,2)\\,0.5*sin(2*PI*1000*t)\\,0):s=48000:d=6'"
           " -c:v libx264 -pix_fmt yuv420p -c:a aac " + path);
    return path;
}

// The millisecond, from `fromMs` on, where the left channel first rises above a tenth of
// full scale; -1 when it never does.
int onsetMs(const std::vector<float>& stereo, int fromMs) {
    const size_t rate = SoundDriver::kOutputRate;
    for (size_t i = size_t(fromMs) * rate / 1000; i < stereo.size() / 2; ++i)
        if (std::fabs(stereo[i * 2]) > 0.1f) return int(i * 1000 / rate);
    return -1;
}

// The index of the reference frame the buffer shows.
int frameShown(const std::vector<uint32_t>& frames) {
    int best = -1;
    double closest = 1e9;
    for (size_t i = 0; i < frames.size() / (kWidth * kHeight); ++i) {
        double d = differenceFrom(frames.data() + i * kWidth * kHeight, kWidth, kHeight);
        if (d < closest) closest = d, best = int(i);
    }
    return best;
}

TEST(MovieSync, TheFrameDrawnMatchesTheSoundAfterIrregularDraws) {
    std::string movie = tonedPattern();
    std::vector<uint32_t> frames = decodedFrames(movie);
    std::string record = folder() + "/sync-mix.wav";
    setenv("TARSK_AUDIO_OUTPUT", "offline", 1);
    setenv("TARSK_AUDIO_RECORD", record.c_str(), 1);
    int32_t opened = 0;
    std::vector<int> shownAfterOnset;  // the frame drawn 60 ms into seconds 1, 3 and 5
    EXPECT_EQ(run([&] {
        opened = virtualClockMillis();
        int32_t m = _fopenmovie(S(movie));
        ASSERT_NE(m, 0);
        const int steps[] = {7, 180, 33, 95, 12, 250, 41, 160};  // a program drawing unevenly
        int32_t now = 0;
        for (int second = 1; second < kSeconds; second += 2) {
            for (int i = 0; now + steps[i % 8] < second * 1000; ++i) {
                now += steps[i % 8];
                clockTo(opened, now);
                EXPECT_EQ(_fdrawmovie(m, 0, 0, -1, -1), 1);
            }
            now = second * 1000 + 60;
            clockTo(opened, now);
            EXPECT_EQ(_fdrawmovie(m, 0, 0, -1, -1), 1);
            shownAfterOnset.push_back(frameShown(frames));
        }
        currentHost()->audio()->catchUp();
        _fclosemovie(m);
    }), "");
    unsetenv("TARSK_AUDIO_RECORD");
    std::vector<float> mix = recordedMix(record);
    ASSERT_EQ(shownAfterOnset.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        int second = 1 + 2 * k;
        // Where the sound is 60 ms into that second of the program's clock, in source time.
        int onset = onsetMs(mix, opened + second * 1000 - 500) - opened;
        ASSERT_GT(onset, 0) << "no tone in second " << second;
        EXPECT_NEAR(onset, second * 1000, kFrameMs) << "the sound drifts from the clock";
        int soundMs = second * 1000 + 60 - (onset - second * 1000);
        EXPECT_NEAR(shownAfterOnset[k], soundMs / kFrameMs, 1) << "second " << second;
    }
}

}  // namespace
