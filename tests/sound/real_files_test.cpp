// Sound files made by others (Debian's sound theme and a game's tracker modules) play
// through the commands for as long as the files last.
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/sound/sound_fixture.h"

namespace tarsk::test {
namespace {

// Names are appended straight to this folder, so the trailing slash is needed.
constexpr const char* kTheme = "/usr/share/sounds/freedesktop/stereo/";
constexpr const char* kModule = "/usr/share/games/tecnoballz/musics/high-score.mod";

// Seconds the channel plays on the offline mix, to within 10 ms.
double playedSeconds(int32_t channel, double most) {
    // Renders the mix in 10 ms steps while the channel reports playing, capped at `most` so a
    // channel that never stops still ends the loop; the count rounds up to a whole step, e.g. a
    // 0.504 s sound is still playing after 50 steps, gets a 51st and gives 0.51.
    double seconds = 0;
    while (_fchannelplaying(channel) && seconds < most) {
        render(0.01);
        seconds += 0.01;
    }
    return seconds;
}

double soundFileSeconds(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (!file) return 0;
    sf_close(file);
    return double(info.frames) / info.samplerate;
}

double moduleSeconds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // The null arguments pass no log or error callbacks, no error outputs and no initial settings.
    openmpt_module* module =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(module, nullptr);
    if (!module) return 0;
    double seconds = openmpt_module_get_duration_seconds(module);
    openmpt_module_destroy(module);
    return seconds;
}

TEST(SoundRealFiles, ThemeSoundsPlayAsSamplesAndAsMusicForTheirLength) {
    // Each file is played twice in one program, first loaded as a sample and then streamed as
    // music; both must match the header's length within one 10 ms step plus rounding.
    for (const char* name : {"bell.oga", "complete.oga", "message-new-instant.oga"}) {
        std::string path = std::string(kTheme) + name;
        double expected = soundFileSeconds(path);
        ASSERT_GT(expected, 0.1) << path;
        EXPECT_EQ(runWithSound([&] {
                      SCOPED_TRACE(path);
                      int32_t sound = _floadsound(S(path));
                      ASSERT_NE(sound, 0);
                      int32_t channel = _fplaysound(sound);
                      EXPECT_NEAR(playedSeconds(channel, 30), expected, 0.011);
                      int32_t music = _fplaymusic(S(path));
                      ASSERT_NE(music, 0);
                      EXPECT_NEAR(playedSeconds(music, 30), expected, 0.011);
                  }),
                  "");
    }
}

TEST(SoundRealFiles, AGamesTrackerModulePlaysAsMusicForItsLength) {
    double expected = moduleSeconds(kModule);
    ASSERT_GT(expected, 1.0);
    EXPECT_EQ(runWithSound([&] {
                  int32_t music = _fplaymusic(S(kModule));
                  ASSERT_NE(music, 0);
                  // The first second is rendered by hand to check the module makes sound at all;
                  // that second is then added back to the measured remainder.
                  auto start = render(1.0);
                  EXPECT_GT(audio::testing::peak(start, 2), 0.01f);
                  EXPECT_NEAR(1.0 + playedSeconds(music, expected + 5), expected, 0.05);
              }),
              "");
}

}  // namespace
}  // namespace tarsk::test
