// The helper library's audio functions over the audio library, heard through its
// offline output: files of each kind, positions, CD tracks and push streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "bass_fx.h"
#include "bass_tarsk.h"
#include "kestrova.h"
#include "low_bank.h"
#include "support/measure.h"
#include "support/sound_files.h"

namespace tarsk::test {
namespace {

using namespace tarsk::audio::testing;

// These are the flags passed to every file, CD and module loader below. The streams are only
// played through the tempo stream made in play().
constexpr int32_t kDecodeFloat = 0x200100;

class AudioGroup : public ::testing::Test {
protected:
    // Set once, before any BASS_Init, so sound is rendered by TarskBass_RenderOffline instead of
    // going to a device.
    static void SetUpTestSuite() { setenv("TARSK_AUDIO_OUTPUT", "offline", 1); }
    void SetUp() override {
        // 44100 Hz must agree with renderLeft's frame count and with the rate given to
        // dominantFrequency.
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        dir = scratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        BASS_Free();
        std::filesystem::remove_all(dir);
    }
    // Plays `decode` through a tempo stream, as the player does, and renders `seconds`
    // of the mix (left channel); the tempo stream is stopped again.
    static std::vector<float> play(int32_t decode, double seconds) {
        HSTREAM tempo = BASS_FX_TempoCreate(DWORD(decode), BASS_SAMPLE_FLOAT);
        EXPECT_NE(tempo, 0u) << BASS_ErrorGetCode();
        EXPECT_TRUE(BASS_ChannelPlay(tempo, TRUE));
        std::vector<float> heard = renderLeft(seconds);
        BASS_ChannelStop(tempo);
        return heard;
    }
    static std::vector<float> renderLeft(double seconds) {
        // The mix is interleaved stereo. For 0.5 s there are 22050 frames, or 44100 floats, and
        // the left channel is every even index.
        auto frames = size_t(seconds * 44100);
        std::vector<float> mix(frames * 2), left(frames);
        EXPECT_TRUE(TarskBass_RenderOffline(mix.data(), DWORD(frames)));
        for (size_t i = 0; i < frames; ++i) left[i] = mix[i * 2];
        return left;
    }
    // A tone of 440 Hz for its first second, then 880 Hz.
    std::string twoTones(FileFormat format) {
        Signal signal = tone(440, 1.0);
        Signal high = tone(880, 2.0);
        // The 880 Hz tone is appended after the first one, so the change comes at the 1 s mark.
        signal.samples.insert(signal.samples.end(), high.samples.begin(), high.samples.end());
        std::string path = dir + "/tones." + extensionOf(format);
        EXPECT_TRUE(writeSoundFile(path, format, signal));
        return path;
    }
    std::string dir;
};

TEST_F(AudioGroup, EachKindOfFileOpensAndIsHeard) {
    std::string flac = twoTones(FileFormat::Flac), wma = twoTones(FileFormat::Wma), wav = twoTones(FileFormat::Wav);
    // A Latin-1 name from the program reaches the UTF-8 name on disk, through the drive
    // letter, backslashes and another letter case.
    std::filesystem::copy_file(wav, dir + "/t\u00f4ne.wav");
    // The program's spelling uses a drive letter, uppercase, the Latin-1 byte 0xF4 and, after the
    // replace below, backslashes. It must still reach the UTF-8 "tône.wav" copied above.
    std::string latin1 = "C:" + dir + "/T\xF4NE.WAV";
    std::replace(latin1.begin(), latin1.end(), '/', '\\');
    struct Case {
        const char* what;
        int32_t stream;
    } cases[] = {
        {"flac", KV_BASS_LoadFLac(flac.c_str(), kDecodeFloat)},
        {"wma", KV_BASS_LoadWma(wma.c_str(), kDecodeFloat)},
        {"wav", KVBASS_StreamCreateFile(0, wav.c_str(), 0, 0, kDecodeFloat)},
        {"latin-1 name", KVBASS_StreamCreateFile(0, latin1.c_str(), 0, 0, kDecodeFloat)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.stream, 0) << BASS_ErrorGetCode();
        // Each stream plays 0.5 s from its start, inside the 440 Hz second, so its strongest
        // frequency must lie within 6 Hz of 440.
        EXPECT_NEAR(dominantFrequency(play(c.stream, 0.5), 44100), 440, 6);
    }
}

TEST_F(AudioGroup, MidiFilesAndModulesAreHeardAndModulesEnd) {
    std::string midi = dir + "/note.mid", module = dir + "/song.mod";
    writeBytes(midi, makeMidi(1.0));
    writeBytes(module, makeModule(8));  // 0.96 s
    int32_t midiStream = KVBASS_MidiStreamCreateFile(0, midi.c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(midiStream, 0) << BASS_ErrorGetCode();
    // The MIDI pitch is not checked, only that the peak exceeds 0.01.
    EXPECT_GT(peak(play(midiStream, 0.5), 1), 0.01f);
    // The player asks for a looping module; it plays once all the same, so the
    // playlist moves on after it.
    int32_t music = Kestrova_Music_Load(0, module.c_str(), 0, 0, 0x220004, 0);
    ASSERT_NE(music, 0) << BASS_ErrorGetCode();
    HSTREAM tempo = BASS_FX_TempoCreate(DWORD(music), BASS_SAMPLE_FLOAT);
    ASSERT_TRUE(BASS_ChannelPlay(tempo, TRUE));
    EXPECT_GT(peak(renderLeft(0.5), 1), 0.01f);
    // After 2 s in all, the 0.96 s module has ended, so the tempo stream must be stopped even
    // though looping was asked for.
    renderLeft(1.5);
    EXPECT_EQ(BASS_ChannelIsActive(tempo), DWORD(BASS_ACTIVE_STOPPED));
}

TEST_F(AudioGroup, FilesThatCannotPlayGiveNoStream) {
    std::string wav = twoTones(FileFormat::Wav), damaged = dir + "/damaged.flac";
    // 4000 copies of one byte under a .flac name, which no decoder accepts.
    writeBytes(damaged, std::vector<unsigned char>(4000, 0x5A));
    std::string missing = dir + "/missing.wav";
    struct Case {
        const char* what;
        int32_t stream;
    } cases[] = {
        {"memory source", KVBASS_StreamCreateFile(1, wav.c_str(), 0, 0, kDecodeFloat)},
        {"empty name", KVBASS_StreamCreateFile(0, "", 0, 0, kDecodeFloat)},
        {"negative offset", KVBASS_StreamCreateFile(0, wav.c_str(), -4, 0, kDecodeFloat)},
        {"missing file", KV_BASS_LoadWma(missing.c_str(), kDecodeFloat)},
        {"damaged file", KV_BASS_LoadFLac(damaged.c_str(), kDecodeFloat)},
        {"module from memory", Kestrova_Music_Load(1, wav.c_str(), 0, 0, 0x220004, 0)},
        {"not a module", Kestrova_Music_Load(0, damaged.c_str(), 0, 0, 0x220004, 0)},
    };
    // Every loader must give 0 for its bad input, not a stream that fails later.
    for (const Case& c : cases) EXPECT_EQ(c.stream, 0) << c.what;
}

TEST_F(AudioGroup, SecondsAndBytesConvertAndPositionsRoundTrip) {
    int32_t decode = KVBASS_StreamCreateFile(0, twoTones(FileFormat::Wav).c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(decode, 0);
    HSTREAM tempo = BASS_FX_TempoCreate(DWORD(decode), BASS_SAMPLE_FLOAT);
    ASSERT_NE(tempo, 0u);
    // One second is 44100 × 4 = 176400 bytes, and the tempo stream uses the same scale: 2.5 s
    // gives 441000. Negative seconds and the unknown handle 12345 give -1, as do 20000 s, which is
    // 3528000000 bytes and beyond int32.
    const int32_t second = 44100 * 4;  // mono float
    struct Case {
        int32_t channel;
        float seconds;
        int32_t bytes;
    } conversions[] = {
        {decode, 0.0f, 0},         {decode, 1.0f, second},       {int32_t(tempo), 2.5f, second * 5 / 2},
        {decode, -1.0f, -1},       {12345, 1.0f, -1},           {decode, 20000.0f, -1},  // past 2 GiB
    };
    for (const Case& c : conversions)
        EXPECT_EQ(KVBASS_ChannelSeconds2Bytes(c.channel, c.seconds), c.bytes) << c.channel << " " << c.seconds;
    // 264600 bytes convert back to exactly 1.5 s.
    EXPECT_FLOAT_EQ(KVBASS_ChannelBytes2Seconds(decode, second * 3 / 2), 1.5f);
    EXPECT_EQ(KVBASS_ChannelBytes2Seconds(12345, second), -1.0f);
    EXPECT_EQ(KVBASS_ChannelBytes2Seconds(decode, -8), -1.0f);
    // A negative byte position or an unknown handle makes the set fail with 0.
    EXPECT_EQ(KVBASS_ChannelSetPosition(decode, -8), 0);
    EXPECT_EQ(KVBASS_ChannelSetPosition(12345, 0), 0);

    // Half a second before the change to 880 Hz, set on the playing tempo stream.
    ASSERT_TRUE(BASS_ChannelPlay(tempo, TRUE));
    // The stream has already played 0.1 s when the seek is made, so the position is set on a
    // running stream.
    renderLeft(0.1);
    // 0.5 s converts to 88200 bytes on the tempo stream.
    int32_t target = KVBASS_ChannelSeconds2Bytes(int32_t(tempo), 0.5f);
    ASSERT_EQ(KVBASS_ChannelSetPosition(int32_t(tempo), target), 1);
    auto position = int32_t(BASS_ChannelGetPosition(tempo, BASS_POS_BYTE));
    EXPECT_FLOAT_EQ(KVBASS_ChannelBytes2Seconds(int32_t(tempo), position), 0.5f);
    std::vector<float> heard = renderLeft(1.0);
    // The first 16384 samples (about 0.37 s) span 0.5 to 0.87 s, still at 440 Hz. The last 16384
    // span about 1.13 to 1.5 s, after the change.
    EXPECT_NEAR(dominantFrequency({heard.begin(), heard.begin() + 16384}, 44100), 440, 6);
    EXPECT_NEAR(dominantFrequency({heard.end() - 16384, heard.end()}, 44100), 880, 6);
}

TEST_F(AudioGroup, CdTracksOfAnImageOpenByDriveAndTrack) {
    std::string cue = dir + "/disc.cue";
    // There are two stereo tracks of 0.5 s each. Track numbers start at 0, so track 1 is the 880
    // Hz one and track 2 does not exist.
    writeCdImage(cue, {tone(440, 0.5, 44100, 2), tone(880, 0.5, 44100, 2)});
    setenv("TARSK_CD_IMAGES", cue.c_str(), 1);
    int32_t drives = int32_t(TarskBassCd_DriveCount());
    EXPECT_EQ(KVBASS_IsCdDrive(0), 1);
    EXPECT_EQ(KVBASS_IsCdDrive(drives), 0);
    EXPECT_EQ(KVBASS_IsCdDrive(-1), 0);
    // A drive with a readable image reports 2, and a drive number out of range reports 0.
    EXPECT_EQ(KVBASS_IsCdReady(0), 2);
    EXPECT_EQ(KVBASS_IsCdReady(drives), 0);
    int32_t second = KVBASS_GetCdStream(0, 1, kDecodeFloat);
    ASSERT_NE(second, 0) << BASS_ErrorGetCode();
    EXPECT_NEAR(dominantFrequency(play(second, 0.3), 44100), 880, 6);
    EXPECT_EQ(KVBASS_GetCdStream(0, 2, kDecodeFloat), 0);
    EXPECT_EQ(KVBASS_GetCdStream(-1, 0, kDecodeFloat), 0);
    EXPECT_EQ(KVBASS_GetCdStream(0, -1, kDecodeFloat), 0);
    // A drive without a readable disc is not ready.
    std::string empty = dir + "/empty.cue";
    // An empty cue file keeps drive 0 present (1) but not ready (0).
    writeBytes(empty, {});
    setenv("TARSK_CD_IMAGES", empty.c_str(), 1);
    EXPECT_EQ(KVBASS_IsCdDrive(0), 1);
    EXPECT_EQ(KVBASS_IsCdReady(0), 0);
    // Unset so that no later test sees these images.
    unsetenv("TARSK_CD_IMAGES");
}

// A received sound record as the socket functions place it: int32 length, 4-byte
// header, type 12, then 16-bit mono samples.
void putSoundRecord(LowBank& bank, const std::vector<int16_t>& samples) {
    // The length counts the 4-byte header, the type byte and the samples, but not itself: 6
    // samples give 5 + 12 = 17. The header fills bytes 4 to 7, the type is byte 8 and the samples
    // start at byte 9.
    bank.setInt(0, int32_t(5 + samples.size() * 2));
    bank.bytes()[8] = 12;
    std::memcpy(bank.bytes() + 9, samples.data(), samples.size() * 2);
}

TEST_F(AudioGroup, ReceivedSoundIsQueuedOnThePushStreamAndFlushed) {
    int32_t push = KVBASS_PushStreamCreate(44100, 2, 0x200000);  // 16-bit stereo, decoding
    ASSERT_NE(push, 0) << BASS_ErrorGetCode();
    std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768, 7};
    LowBank record(64);
    putSoundRecord(record, samples);
    int32_t length = record.intAt(0);
    ASSERT_EQ(KVBASS_AddBufferToQueue(record.handle(), length), 1);
    std::vector<int16_t> out(32);
    DWORD got = BASS_ChannelGetData(DWORD(push), out.data(), DWORD(out.size() * 2));
    // Each mono sample is written to both channels: 6 samples × 2 channels × 2 bytes = 24 bytes.
    ASSERT_EQ(got, samples.size() * 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(out[i * 2], samples[i]) << i;
        EXPECT_EQ(out[i * 2 + 1], samples[i]) << i;
    }
    struct Bad {
        const char* what;
        int32_t bank, length;
    } bad[] = {{"no bank", 0, length}, {"shorter than a record", record.handle(), 4},
               {"past the bank", record.handle(), 61}};
    for (const Bad& b : bad) EXPECT_EQ(KVBASS_AddBufferToQueue(b.bank, b.length), 0) << b.what;

    // Queued sound is dropped by a flush; more than a second waiting is dropped before
    // new sound is queued.
    ASSERT_EQ(KVBASS_AddBufferToQueue(record.handle(), length), 1);
    // The flush returns 1 and leaves nothing to read.
    EXPECT_EQ(KVBASS_StreamFlush(push), 1);
    EXPECT_EQ(BASS_ChannelGetData(DWORD(push), out.data(), DWORD(out.size() * 2)), 0u);
    // Each record holds 30000 mono samples, queued as 120000 stereo bytes (about 0.68 s). Three of
    // them would exceed a second, so earlier sound is dropped.
    LowBank big(4 + 5 + 30000 * 2);
    putSoundRecord(big, std::vector<int16_t>(30000, 100));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(KVBASS_AddBufferToQueue(big.handle(), big.intAt(0)), 1);
    // With no data and length 0, BASS_StreamPutData returns the amount queued, which may be at
    // most two records (240000 bytes).
    EXPECT_LE(BASS_StreamPutData(DWORD(push), nullptr, 0), 2u * 30000 * 4);
    EXPECT_EQ(KVBASS_StreamFlush(12345), 0);
}

TEST_F(AudioGroup, FlushKeepsAFileStreamWhereItIs) {
    int32_t decode = KVBASS_StreamCreateFile(0, twoTones(FileFormat::Wav).c_str(), 0, 0, kDecodeFloat);
    HSTREAM tempo = BASS_FX_TempoCreate(DWORD(decode), BASS_SAMPLE_FLOAT);
    ASSERT_TRUE(BASS_ChannelPlay(tempo, TRUE));
    // The seek goes to 1.5 s, inside the 880 Hz part.
    ASSERT_EQ(KVBASS_ChannelSetPosition(int32_t(tempo), KVBASS_ChannelSeconds2Bytes(int32_t(tempo), 1.5f)), 1);
    QWORD before = BASS_ChannelGetPosition(tempo, BASS_POS_BYTE);
    EXPECT_EQ(KVBASS_StreamFlush(int32_t(tempo)), 1);
    // On a file-backed stream the flush returns 1 but leaves the position where it was, so
    // playback goes on at 880 Hz.
    EXPECT_EQ(BASS_ChannelGetPosition(tempo, BASS_POS_BYTE), before);
    EXPECT_NEAR(dominantFrequency(renderLeft(0.4), 44100), 880, 6);
}

}  // namespace
}  // namespace tarsk::test
