// Positional sound through the driver: panning from the listener's axes, roll-off
// with distance and the Doppler shift of a moving sound, on the offline mix.
#include <cmath>

#include "tests/sound/sound_fixture.h"

namespace tarsk::test {
namespace {

using audio::Vector3;
using audio::testing::dominantFrequency;
using audio::testing::peak;
using audio::testing::tone;

// Peaks of the left and right side of the next 0.2 s.
std::pair<float, float> sides() {
    auto mix = render(0.2);
    return {peak(mix, 2, 0), peak(mix, 2, 1)};
}

TEST(PositionalSound, PanFollowsTheListenersAxesAndLoudnessFallsWithDistance) {
    std::string path = soundFile("hum.wav", tone(200, 3.0));
    EXPECT_EQ(runWithSound([&] {
                  int32_t sound = _fload3dsound(S(path));
                  ASSERT_NE(sound, 0);
                  Sound& s = *driver().sound(sound);
                  driver().setListenerFactors(1, 1, 1);
                  driver().setListener({}, {}, {0, 0, 1}, {0, 1, 0});

                  SoundChannel* left = driver().play3D(s, {-1, 0, 0}, {});
                  auto [l, r] = sides();
                  EXPECT_NEAR(l, 0.5f, 1e-3f);
                  EXPECT_EQ(r, 0.0f);
                  // The listener turned round (facing -z): the same place is on its right.
                  driver().setListener({}, {}, {0, 0, -1}, {0, 1, 0});
                  std::tie(l, r) = sides();
                  EXPECT_EQ(l, 0.0f);
                  EXPECT_NEAR(r, 0.5f, 1e-3f);
                  left->stop();

                  // In front, at 2 and at 4 metres: 1 / (1 + rolloff (d - 1)).
                  driver().setListener({}, {}, {0, 0, 1}, {0, 1, 0});
                  SoundChannel* ahead = driver().play3D(s, {0, 0, 2}, {});
                  std::tie(l, r) = sides();
                  EXPECT_NEAR(l, 0.5f / 2, 1e-3f);
                  EXPECT_NEAR(r, 0.5f / 2, 1e-3f);
                  ahead->set3D({0, 0, 4}, {});
                  std::tie(l, r) = sides();
                  EXPECT_NEAR(l, 0.5f / 4, 1e-3f);
                  // Twice the distance factor (units per metre) halves the distance heard.
                  driver().setListenerFactors(1, 1, 2);
                  driver().setListener({}, {}, {0, 0, 1}, {0, 1, 0});
                  std::tie(l, r) = sides();
                  EXPECT_NEAR(l, 0.5f / 2, 1e-3f);
              }),
              "");
}

TEST(PositionalSound, AnApproachingSoundIsHeardHigherAndARecedingOneLower) {
    std::string path = soundFile("whistle.wav", tone(1000, 3.0));
    EXPECT_EQ(runWithSound([&] {
                  Sound& s = *driver().sound(_fload3dsound(S(path)));
                  driver().setListenerFactors(1, 1, 1);
                  driver().setListener({}, {}, {0, 0, 1}, {0, 1, 0});
                  // 34 m/s toward the listener: 1000 * 340 / (340 - 34).
                  SoundChannel* channel = driver().play3D(s, {0, 0, 10}, {0, 0, -34});
                  EXPECT_NEAR(dominantFrequency(side(render(0.8), 0), 44100), 1111.1, 2);
                  channel->set3D({0, 0, 10}, {0, 0, 34});  // away: 1000 * 340 / 374
                  EXPECT_NEAR(dominantFrequency(side(render(0.8), 0), 44100), 909.1, 2);
                  driver().setListenerFactors(1, 0, 1);  // Doppler scale 0: no shift
                  driver().setListener({}, {}, {0, 0, 1}, {0, 1, 0});
                  EXPECT_NEAR(dominantFrequency(side(render(0.8), 0), 44100), 1000, 2);
              }),
              "");
}

}  // namespace
}  // namespace tarsk::test
