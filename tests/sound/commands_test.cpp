// The sound commands on the offline mix: unit conversions and the volume and pan laws,
// pitch, looping, the channel pool, music files, CD tracks and the failure results.
#include <cmath>
#include <cstdlib>

#include "tests/sound/sound_fixture.h"

namespace tarsk::test {
namespace {

using audio::testing::dominantFrequency;
using audio::testing::tone;

// Wraps the path with S and returns the sound's handle, which is 0 when the file is missing or is
// not a sound (see the failure test below).
int32_t load(const std::string& path) { return _floadsound(S(path)); }

// The level both sides settle at (the mean of the second half of a render).
std::pair<float, float> levels(double seconds) {
    // The render is interleaved stereo, left at even and right at odd indexes. Averaging only the
    // second half skips the start of playback. For 0.2 s at 44100 Hz that is 8820 frames, averaged
    // from frame 4410.
    auto mix = render(seconds);
    double left = 0, right = 0;
    size_t frames = mix.size() / 2, from = frames / 2;
    for (size_t i = from; i < frames; ++i) left += mix[i * 2], right += mix[i * 2 + 1];
    return {float(left / double(frames - from)), float(right / double(frames - from))};
}

TEST(SoundCommands, VolumeAndPanAreStoredTruncatedAndMixedByTheirLaws) {
    // A stored volume is truncated to 0..255; a stored pan runs 0..255 with 127 in the middle.
    struct Case {
        float volume, pan;
        int32_t storedVolume, storedPan;
        float left, right;
    };
    // Volume 0.5 gives 127.5, stored as 127. Pan 0.5 stores 191, and the last row expects the left
    // side at 64/128 of the volume with the right side whole. Pans -1 and 1 silence one side.
    const Case cases[] = {
        {1.0f, 0.0f, 255, 127, 1.0f, 1.0f},
        {0.5f, 0.0f, 127, 127, 127 / 255.0f, 127 / 255.0f},
        {1.0f, -1.0f, 255, 0, 1.0f, 0.0f},
        {1.0f, 1.0f, 255, 255, 0.0f, 1.0f},
        {0.5f, 0.5f, 127, 191, 127 / 255.0f * 64 / 128.0f, 127 / 255.0f},
    };
    // A one-second constant signal at half scale, so each side's mean is 0.5 times its gain.
    std::string path = soundFile("constant.wav", constant(0.5f, 1.0));
    EXPECT_EQ(runWithSound([&] {
                  for (const Case& c : cases) {
                      SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
                      // Each case loads a fresh sound, so one case's defaults never carry into the
                      // next.
                      int32_t sound = load(path);
                      ASSERT_NE(sound, 0);
                      _fsoundvolume(sound, c.volume);
                      _fsoundpan(sound, c.pan);
                      // The driver's record of the sound, to check the truncated bytes rather than
                      // the float arguments.
                      Sound* s = driver().sound(sound);
                      EXPECT_EQ(s->defaultVolume, c.storedVolume);
                      EXPECT_EQ(s->defaultPan, c.storedPan);
                      int32_t channel = _fplaysound(sound);
                      auto [left, right] = levels(0.2);
                      // A 16-bit file: half of full scale within one step.
                      EXPECT_NEAR(left, 0.5f * c.left, 1e-4f);
                      EXPECT_NEAR(right, 0.5f * c.right, 1e-4f);
                      // The channel's own volume and pan act the same way.
                      _fchannelvolume(channel, 1.0f);
                      _fchannelpan(channel, 0.0f);
                      auto [fullLeft, fullRight] = levels(0.2);
                      EXPECT_NEAR(fullLeft, 0.5f, 1e-4f);
                      EXPECT_NEAR(fullRight, 0.5f, 1e-4f);
                      // Stopped and freed so the next case starts from a silent mix.
                      _fstopchannel(channel);
                      _ffreesound(sound);
                  }
              }),
              "");
}

TEST(SoundCommands, PitchSetsThePlayingRate) {
    std::string path = soundFile("tone1000.wav", tone(1000, 2.0));
    EXPECT_EQ(runWithSound([&] {
                  int32_t sound = load(path);
                  // With 66150 (1.5 x 44100) below, the 1000 Hz tone is expected at 1500 Hz.
                  _fsoundpitch(sound, 22050);  // half the file's rate: an octave down
                  int32_t channel = _fplaysound(sound);
                  // side(..., 0) takes the left channel.
                  EXPECT_NEAR(dominantFrequency(side(render(0.8), 0), 44100), 500, 2);
                  _fchannelpitch(channel, 66150);
                  EXPECT_NEAR(dominantFrequency(side(render(0.8), 0), 44100), 1500, 2);
              }),
              "");
}

TEST(SoundCommands, LoopSoundKeepsChannelsPlayingAndOthersEnd) {
    // A 0.1 s tone: the first channel ends well inside the 0.5 s render.
    std::string path = soundFile("short.wav", tone(440, 0.1));
    EXPECT_EQ(runWithSound([&] {
                  int32_t sound = load(path);
                  int32_t once = _fplaysound(sound);
                  // Looping is set on the sound after the first channel started. Only the second
                  // play is expected to loop.
                  _floopsound(sound);
                  int32_t looped = _fplaysound(sound);
                  EXPECT_NE(once, looped);
                  EXPECT_EQ(_fchannelplaying(once), 1);
                  auto mix = render(0.5);
                  EXPECT_EQ(_fchannelplaying(once), 0);
                  EXPECT_EQ(_fchannelplaying(looped), 1);
                  // The loop still sounds at the end of the render.
                  EXPECT_GT(audio::testing::peak(std::vector<float>(mix.end() - 4410 * 2, mix.end()), 2), 0.4f);
                  // Slots are taken in ring order; a stopped channel's object is used
                  // again once the ring comes round to it.
                  _fstopchannel(looped);
                  // Starts at 2 because the once and looped channels already hold two slots.
                  // Filling the rest of the initial pool makes the next two plays wrap round to
                  // those two slots.
                  for (size_t i = 2; i < SoundDriver::kInitialPoolSlots; ++i) _fstopchannel(_fplaysound(sound));
                  EXPECT_EQ(_fplaysound(sound), once);
                  EXPECT_EQ(_fplaysound(sound), looped);
                  // A paused channel still reports as playing.
                  _fpausechannel(looped);
                  EXPECT_EQ(_fchannelplaying(looped), 1);
                  _fstopchannel(once);
                  // With one channel stopped and the other paused, nothing sounds.
                  EXPECT_EQ(audio::testing::peak(render(0.05), 2), 0.0f);
                  _fresumechannel(looped);
                  EXPECT_GT(audio::testing::peak(render(0.05), 2), 0.4f);
              }),
              "");
}

TEST(SoundCommands, MusicPlaysToItsEndAndTheSameNameRestartsTheSameChannel) {
    // A 0.3 s stereo stream: still playing after 0.2 s, ended after 0.4 s.
    std::string stream = soundFile("Theme.wav", tone(440, 0.3, 44100, 2));
    // Played as a stream because ".mp3" is in the name, though the data is a WAV file.
    std::string disguised = soundFile("tune.mp3.mid", tone(1000, 1.0));
    std::string song = audio::testing::scratchDirectory("sound-songs") + "/song.mod";
    audio::testing::writeBytes(song, audio::testing::makeModule(4));  // 0.48 s
    EXPECT_EQ(runWithSound([&] {
                  int32_t music = _fplaymusic(S(stream));
                  ASSERT_NE(music, 0);
                  EXPECT_EQ(_fchannelplaying(music), 1);
                  render(0.2);
                  EXPECT_EQ(_fchannelplaying(music), 1);
                  render(0.2);
                  EXPECT_EQ(_fchannelplaying(music), 0);
                  std::string upper = stream;
                  // The last nine characters are "Theme.wav". Replacing the first five of them
                  // gives the same path in upper case.
                  upper.replace(upper.size() - 9, 5, "THEME");
                  EXPECT_EQ(_fplaymusic(S(upper)), music);  // same name in another case: restarted
                  EXPECT_EQ(_fchannelplaying(music), 1);
                  _fstopchannel(music);

                  int32_t tune = _fplaymusic(S(disguised));
                  // Halving the rate brings the 1000 Hz tone to 500 Hz. This is only possible
                  // because the disguised file plays at the file's rate.
                  _fchannelpitch(tune, 22050);
                  EXPECT_NEAR(dominantFrequency(side(render(0.8), 0), 44100), 500, 2);
                  _fstopchannel(tune);

                  int32_t module = _fplaymusic(S(song));
                  ASSERT_NE(module, 0);
                  // The module lasts 0.48 s. It is still playing at 0.3 s and has ended by 0.8 s,
                  // so the low pitch did not stretch it.
                  _fchannelpitch(module, 1000);  // nothing for a song: it keeps its length
                  _fchannelpan(module, -1.0f);
                  render(0.3);
                  EXPECT_EQ(_fchannelplaying(module), 1);
                  render(0.5);
                  EXPECT_EQ(_fchannelplaying(module), 0);
              }),
              "");
}

TEST(SoundCommands, CdTracksPlayOnceLoopedOrContinuously) {
    std::string cue = audio::testing::scratchDirectory("sound-cd") + "/disc.cue";
    // Two 0.5 s stereo tracks at 441 and 882 Hz.
    audio::testing::writeCdImage(cue, {tone(441, 0.5, 44100, 2), tone(882, 0.5, 44100, 2)});
    setenv("TARSK_CD_IMAGES", cue.c_str(), 1);
    EXPECT_EQ(runWithSound([&] {
                  // Once: after 0.6 s, longer than the track, the channel has ended.
                  int32_t cd = _fplaycdtrack(1, 0);  // any other mode: once
                  ASSERT_NE(cd, 0);
                  EXPECT_NEAR(dominantFrequency(side(render(0.4), 0), 44100), 441, 2);
                  render(0.2);
                  EXPECT_EQ(_fchannelplaying(cd), 0);

                  // The CD keeps its channel handle. After 0.6 s playback is 0.1 s into track 2,
                  // and the next 0.35 s should carry 882 Hz.
                  EXPECT_EQ(_fplaycdtrack(1, 3), cd);  // continuous: on into track 2
                  render(0.6);
                  EXPECT_NEAR(dominantFrequency(side(render(0.35), 0), 44100), 882, 3);
                  EXPECT_EQ(_fchannelplaying(cd), 1);

                  // Track 2 looped: after 1.2 s, more than twice its length, it is still playing.
                  _fplaycdtrack(2, 2);  // looped
                  render(1.2);
                  EXPECT_EQ(_fchannelplaying(cd), 1);
                  _fchannelvolume(cd, 0.0f);
                  EXPECT_EQ(audio::testing::peak(render(0.1), 2), 0.0f);
                  _fstopchannel(cd);
                  EXPECT_EQ(_fchannelplaying(cd), 0);
              }),
              "");
    // Removed so later tests find no CD image.
    unsetenv("TARSK_CD_IMAGES");
}

TEST(SoundCommands, BadFilesHandleZeroAndUnknownSoundsHaveTheirFailureResults) {
    std::string garbage = audio::testing::scratchDirectory("sound-bad") + "/noise.wav";
    // Eleven bytes of text with no sound header.
    audio::testing::writeBytes(garbage, {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
    EXPECT_EQ(runWithSound([&] {
                  EXPECT_EQ(load(garbage), 0);
                  EXPECT_EQ(load("/no/such/file.wav"), 0);
                  EXPECT_EQ(_fload3dsound(S(garbage)), 0);
                  EXPECT_EQ(_fplaymusic(S("/no/such/music.ogg")), 0);
                  // Handle 0 is accepted by every channel command and does nothing.
                  EXPECT_EQ(_fplaysound(0), 0);
                  _fstopchannel(0);
                  _fpausechannel(0);
                  _fresumechannel(0);
                  EXPECT_EQ(_fchannelplaying(0), 0);
                  EXPECT_EQ(_fchannelplaying(12345), 0);  // not a channel: nothing
                  // Unlike an unknown channel, which gives 0, an unknown sound handle raises an
                  // error.
                  EXPECT_EQ(errorOf([] { _fplaysound(4096); }), "Sound does not exist");
                  EXPECT_EQ(errorOf([] { _fsoundvolume(4096, 1.0f); }), "Sound does not exist");
              }),
              "");
}

TEST(SoundCommands, WithoutAnAudioDeviceLoadingGivesZeroAndTheProgramGoesOn) {
    // Real device output with an SDL driver that does not exist, so the host gets no audio.
    setenv("TARSK_AUDIO_OUTPUT", "device", 1);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string path = soundFile("quiet.wav", tone(440, 0.1));
    EXPECT_EQ(runWithSound([&] {
                  EXPECT_EQ(currentHost()->audio(), nullptr);
                  EXPECT_EQ(load(path), 0);
                  EXPECT_EQ(_fplaymusic(S(path)), 0);
                  EXPECT_EQ(_fplaycdtrack(1, 1), 0);
                  _fstopchannel(0);
              }),
              "");
    // Restores the offline mix that the other tests render from.
    unsetenv("SDL_AUDIODRIVER");
    setenv("TARSK_AUDIO_OUTPUT", "offline", 1);
}

}  // namespace
}  // namespace tarsk::test
