// The mix as the player hears it: volume, pan, frequency, pause and stop, on
// the offline output.
#include <cmath>

#include "sound/engine/mixer.h"
#include "sound/engine/streams/push_channel.h"
#include "support/bass_fixture.h"
#include "support/measure.h"

namespace tarsk::audio::testing {
namespace {

// Checks the offline mix through the BASS-style calls reached via lib(). playTone writes a 2 s
// stereo tone file to the fixture's folder, opens it as a float stream and starts it. Each test
// then changes volume, pan, frequency or play state and calls render, which moves playback on by
// the given number of frames and returns interleaved stereo output for peak, dominantFrequency and
// decibels to measure. Positions are read back in bytes and turned into seconds. The last test
// drives Mixer and PushChannel directly, without the fixture.
class MixerTest : public BassTest {
protected:
  // A playing stereo tone at 0.5 amplitude, 2 s long.
  DWORD playTone(double hz = 441) {
    // Every call writes to the same name, so a second call in one test overwrites tone.wav.
    std::string path = dir + "/tone.wav";
    writeSoundFile(path, FileFormat::Wav, tone(hz, 2.0, 44100, 2));
    // BASS_SAMPLE_FLOAT makes the stream give 32-bit float samples.
    DWORD h = lib().BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
    EXPECT_NE(h, 0u);
    // Restart TRUE starts playback at the first frame.
    EXPECT_TRUE(lib().BASS_ChannelPlay(h, TRUE));
    return h;
  }
};

TEST_F(MixerTest, VolumeScalesAndPanSilencesTheOtherSide) {
  DWORD h = playTone();
  // 4410 frames at 44100 Hz are 0.1 s, or 44 periods of the 441 Hz tone, so the peak reaches the
  // tone's full amplitude.
  auto full = render(4410);
  // Channel 0 of 2 is the left side; this unscaled peak is the reference that the later ratios
  // divide by.
  float reference = peak(full, 2, 0);
  EXPECT_NEAR(reference, 0.5f, 0.01f);

  ASSERT_TRUE(lib().BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.5f));
  auto half = render(4410);
  // Volume 0.5 must halve both sides; checking a ratio takes the tone's own level out of the
  // check.
  EXPECT_NEAR(peak(half, 2, 0) / reference, 0.5, 0.01);
  EXPECT_NEAR(peak(half, 2, 1) / reference, 0.5, 0.01);

  ASSERT_TRUE(lib().BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 1.0f));
  // Volume goes back to 1 first so that only pan changes; pan -1 must keep the left at full level
  // and push the right below -60 dB of the reference.
  ASSERT_TRUE(lib().BASS_ChannelSetAttribute(h, BASS_ATTRIB_PAN, -1.0f));
  auto left = render(4410);
  EXPECT_NEAR(peak(left, 2, 0), reference, 0.01);
  EXPECT_LT(decibels(peak(left, 2, 1) / reference), -60);

  float pan = 0;
  // Reading the attribute back must give exactly the value that was set.
  ASSERT_TRUE(lib().BASS_ChannelGetAttribute(h, BASS_ATTRIB_PAN, &pan));
  EXPECT_EQ(pan, -1.0f);
}

TEST_F(MixerTest, FrequencyResamplesAndPositionFollowsPlayback) {
  DWORD h = playTone(441);
  // 88200 is twice the file's 44100 rate, so the 441 Hz tone is heard at 882 Hz.
  ASSERT_TRUE(lib().BASS_ChannelSetAttribute(h, BASS_ATTRIB_FREQ, 88200));
  auto out = render(8192);
  std::vector<float> mono(8192);
  // Even indices of the interleaved output are the left channel.
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = out[i * 2];
  EXPECT_NEAR(dominantFrequency(mono, 44100), 882, 6);
  // 8192 frames heard at double speed: 16384 frames of the file.
  double at = lib().BASS_ChannelBytes2Seconds(h, lib().BASS_ChannelGetPosition(h, BASS_POS_BYTE));
  // 16384 / 44100 is about 0.3715 s, checked with 10 ms of slack.
  EXPECT_NEAR(at, 16384.0 / 44100, 0.010);
}

TEST_F(MixerTest, PauseHoldsStopEndsAndPlayRestarts) {
  DWORD h = playTone();
  // Plays 0.1 s first, so the position the pause holds is past the start.
  render(4410);
  ASSERT_TRUE(lib().BASS_ChannelPause(h));
  EXPECT_EQ(lib().BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_PAUSED));
  QWORD held = lib().BASS_ChannelGetPosition(h, BASS_POS_BYTE);
  // A paused channel adds only silence, and its position must not move while the mixer renders.
  EXPECT_EQ(peak(render(4410), 2), 0.0f);
  EXPECT_EQ(lib().BASS_ChannelGetPosition(h, BASS_POS_BYTE), held);
  // Restart FALSE resumes from the held position; the 0.4 floor sits below the tone's 0.5
  // amplitude.
  ASSERT_TRUE(lib().BASS_ChannelPlay(h, FALSE));
  EXPECT_GT(peak(render(4410), 2), 0.4f);
  ASSERT_TRUE(lib().BASS_ChannelStop(h));
  EXPECT_EQ(lib().BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
  // Restart TRUE after Stop begins again at zero, so 441 frames later the position is 0.01 s.
  ASSERT_TRUE(lib().BASS_ChannelPlay(h, TRUE));
  render(441);
  EXPECT_NEAR(lib().BASS_ChannelBytes2Seconds(h, lib().BASS_ChannelGetPosition(h, BASS_POS_BYTE)), 0.01, 0.010);
  // Playing to the end stops the channel.
  render(2 * 44100);
  // A further 2 s is more than the 1.99 s left of the tone, so the stream reaches its end inside
  // that render.
  EXPECT_EQ(lib().BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
}

TEST_F(MixerTest, AutoFreeStreamsGoAwayAtTheirEnd) {
  std::string path = dir + "/short.wav";
  writeSoundFile(path, FileFormat::Wav, tone(441, 0.1));
  // BASS_STREAM_AUTOFREE frees the stream once it ends, and after that its handle is no longer
  // valid.
  DWORD h = lib().BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_AUTOFREE);
  ASSERT_TRUE(lib().BASS_ChannelPlay(h, FALSE));
  // 2205 frames are 0.05 s, short of the 0.1 s tone, so the channel is still playing.
  render(2205);
  EXPECT_EQ(lib().BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_PLAYING));
  render(4410);
  // The return value is ignored; the freed handle shows only through the error code this call
  // leaves.
  lib().BASS_ChannelIsActive(h);
  EXPECT_EQ(lib().BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(MixerTest, DecodingChannelsCannotPlay) {
  std::string path = dir + "/tone.wav";
  writeSoundFile(path, FileFormat::Wav, tone(441, 0.1));
  DWORD h = openDecoding(path);
  // A decoding channel is read by its caller rather than by the mixer, so Play fails with
  // BASS_ERROR_DECODE.
  EXPECT_FALSE(lib().BASS_ChannelPlay(h, TRUE));
  EXPECT_EQ(lib().BASS_ErrorGetCode(), BASS_ERROR_DECODE);
}

TEST_F(MixerTest, PushStreamPlaysWhatIsPutAndStallsWithout) {
  // Flags 0 give 16-bit samples, so a stereo frame is 4 bytes; with STREAMPROC_PUSH, data arrives
  // only through BASS_StreamPutData.
  DWORD h = lib().BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(h, 0u);
  std::vector<int16_t> data(4410 * 2, 16384);  // 0.5
  // 4410 stereo int16 frames are 17640 bytes, and the call must report that byte count.
  EXPECT_EQ(lib().BASS_StreamPutData(h, data.data(), static_cast<DWORD>(data.size() * 2)),
            static_cast<DWORD>(data.size() * 2));
  ASSERT_TRUE(lib().BASS_ChannelPlay(h, FALSE));
  auto out = render(4410);
  // Index 100 is a left sample well inside the queued block, and it must come out as 16384/32768 =
  // 0.5.
  EXPECT_NEAR(out[100], 0.5f, 0.001f);
  EXPECT_EQ(peak(render(441), 2), 0.0f);
  // When the queue runs dry, the channel outputs silence and reports stalled, not stopped.
  EXPECT_EQ(lib().BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STALLED));
  // Adding BASS_STREAMPROC_END to the length marks this block as the last.
  lib().BASS_StreamPutData(h, data.data(), static_cast<DWORD>(data.size() * 2) | BASS_STREAMPROC_END);
  EXPECT_NEAR(peak(render(441), 2), 0.5f, 0.001f);
  // 8820 frames are more than the 3969 still queued, so the stream plays to its end and stops.
  render(8820);
  EXPECT_EQ(lib().BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
  // Three bytes are not a multiple of the 4-byte frame, so the call returns -1 cast to DWORD.
  EXPECT_EQ(lib().BASS_StreamPutData(h, data.data(), 3), static_cast<DWORD>(-1));  // not whole frames
  EXPECT_EQ(lib().BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

TEST_F(MixerTest, CallbackStreamAsksForItsData) {
  struct Counter { int calls = 0; };
  Counter counter;
  // Writes length/4 floats, since each sample is 4 bytes. Calls 1 to 3 return length; on call 4,
  // calls becomes 4 > 3, which adds the end flag, so the stream ends after exactly four calls.
  auto proc = [](HSTREAM, void* buffer, DWORD length, void* user) -> DWORD {
    auto* c = static_cast<Counter*>(user);
    auto* f = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i) f[i] = 0.25f;
    return ++c->calls > 3 ? length | BASS_STREAMPROC_END : length;
  };
  // BASS_STREAM_DECODE makes this a decoding channel, which decodeAll reads until the end flag
  // instead of the mixer playing it.
  DWORD h = lib().BASS_StreamCreate(44100, 1, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, proc, &counter);
  ASSERT_NE(h, 0u);
  auto all = decodeAll(h);
  EXPECT_EQ(counter.calls, 4);
  EXPECT_GT(all.size(), 0u);
  // The stream is mono, so the peak is taken over one channel; every sample written was 0.25.
  EXPECT_EQ(peak(all, 1), 0.25f);
}

// A ramp (frame i holds i, and -i on the right) played at a frequency whose step
// is a multiple of 1/4 gives exact interpolated values, across the mixer's refills.
TEST(MixerResampling, LinearRampIsExactAcrossRefills) {
  // step is frequency / 48000, the input frames advanced per output frame: 36000 gives 0.75, 60000
  // gives 1.25 and 48000 gives 1.0.
  struct Case { int channels; float frequency; double step; };
  for (Case c : {Case{1, 36000, 0.75}, Case{2, 60000, 1.25}, Case{2, 48000, 1.0}}) {
    SCOPED_TRACE(c.channels);
    SCOPED_TRACE(c.frequency);
    constexpr size_t kFrames = 5000;
    std::vector<float> ramp(kFrames * c.channels);
    for (size_t i = 0; i < kFrames; ++i)
      for (int k = 0; k < c.channels; ++k) ramp[i * c.channels + k] = k ? -float(i) : float(i);
    // The channel and the mixer both run at 48000, so only the frequency field sets the step.
    auto channel = std::make_shared<PushChannel>(48000, c.channels);
    channel->push(ramp.data(), kFrames, true);
    channel->frequency = c.frequency;
    channel->state = ChannelState::Playing;
    Mixer mixer(48000);
    mixer.add(channel);
    std::vector<float> out(3000 * 2);
    // Ten calls of 300 frames fill the 3000-frame window. At step 1.25 this reads about 3750 of
    // the 5000 input frames, so the ramp never ends inside the window.
    for (size_t block = 0; block < out.size() / 2; block += 300) mixer.render(out.data() + block * 2, 300);
    for (size_t k = 0; k < out.size() / 2; ++k) {
      // For step 0.75 and k = 3, the read falls a quarter past frame 2, which gives 2.25. Quarters
      // of values this small are exact in float, so ASSERT_EQ can demand exact equality.
      float expected = float(double(k) * c.step);
      ASSERT_EQ(out[k * 2], expected) << "frame " << k;
      // A mono channel appears unchanged on both sides; a stereo one keeps its negated right side.
      ASSERT_EQ(out[k * 2 + 1], c.channels > 1 ? -expected : expected) << "frame " << k;
    }
  }
}

}  // namespace
}  // namespace tarsk::audio::testing
