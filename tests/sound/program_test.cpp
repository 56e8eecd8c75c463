// A compiled program moves an emitted sound round the listener; run on the virtual
// clock with the offline output recorded, the mix's sides follow the sound.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>

#include "support/sound_files.h"
#include "tests/support/process.h"

namespace {

using tarsk::audio::testing::scratchDirectory;
using tarsk::audio::testing::tone;
using tarsk::audio::testing::writeSoundFile;

constexpr int kBlock = 882;  // one 20 ms frame of the virtual clock

struct Levels {
    float left = 0, right = 0;
};

TEST(SoundProgram, AnEmittedSoundCirclingTheListenerMovesFromSideToSide) {
    std::string dir = scratchDirectory("sound-program");
    std::string hum = dir + "/hum.wav", record = dir + "/mix.wav";
    ASSERT_TRUE(writeSoundFile(hum, tarsk::audio::testing::FileFormat::Wav, tone(200, 0.5)));
    auto r = tarsk::test::runProcess(
        {tarsk::test::binaryFolder() + "tarsk", "run", "--debug", std::string(TARSK_TEST_PROGRAMS) + "/circling_sound.tb",
         hum},
        {"TARSK_CACHE=" TARSK_TEST_CACHE, "TARSK_VIRTUAL_CLOCK_MS=20", "TARSK_AUDIO_OUTPUT=offline",
         "TARSK_AUDIO_RECORD=" + record});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "class Listener\nplaying 1\n");

    SF_INFO info{};
    SNDFILE* file = sf_open(record.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    ASSERT_EQ(info.channels, 2);
    std::vector<float> mix(size_t(info.frames) * 2);
    sf_readf_float(file, mix.data(), info.frames);
    sf_close(file);
    ASSERT_GE(info.frames, 100 * kBlock);

    // Peak of each side over the 20 ms that block k of the program's frames covers.
    auto block = [&](int k) {
        Levels l;
        for (int i = k * kBlock; i < (k + 1) * kBlock; ++i) {
            l.left = std::fmax(l.left, std::fabs(mix[size_t(i) * 2]));
            l.right = std::fmax(l.right, std::fabs(mix[size_t(i) * 2 + 1]));
        }
        return l;
    };
    // At 5 units the roll-off gives 1 / (1 + 4) of the tone's 0.5.
    const float near = 0.1f;
    // Block k is heard with the place of frame k + 1, at (k + 1) * 3.6 degrees.
    Levels start = block(0), front = block(24), right = block(49), behind = block(74);
    EXPECT_NEAR(start.left, near, 2e-3f);  // all on the left
    EXPECT_LT(start.right, 2e-3f);
    EXPECT_NEAR(front.left, near, 3e-3f);  // in front: both sides
    EXPECT_NEAR(front.right, near, 3e-3f);
    EXPECT_LT(right.left, 2e-3f);  // all on the right
    EXPECT_NEAR(right.right, near, 2e-3f);
    EXPECT_NEAR(behind.left, behind.right, 3e-3f);
    // On the way from the left to the front the left side leads; from the front to the
    // right the right side does.
    for (int k = 2; k < 23; ++k) EXPECT_GT(block(k).left, block(k).right) << k;
    for (int k = 27; k < 48; ++k) EXPECT_GT(block(k).right, block(k).left) << k;
}

}  // namespace
