// Every format the player opens: length and position through the library.
#include <cmath>
#include <fstream>
#include <iterator>

#include "support/bass_fixture.h"
#include "support/measure.h"

namespace tarsk::audio::testing {
namespace {

// Runs the same test once for each file format listed in INSTANTIATE_TEST_SUITE_P.
class FormatsTest : public BassTest, public ::testing::WithParamInterface<FileFormat> {};

TEST_P(FormatsTest, LengthPositionAndDecodedDurationAgree) {
  FileFormat format = GetParam();
  std::string path = dir + "/tone." + extensionOf(format);
  // Writes a one-second 440 Hz stereo tone at 44100 Hz.
  ASSERT_TRUE(writeSoundFile(path, format, tone(440, 1.0, 44100, 2)));
  DWORD h = openDecoding(path);
  ASSERT_NE(h, 0u) << "error " << lib().BASS_ErrorGetCode();

  BASS_CHANNELINFO info{};
  ASSERT_TRUE(lib().BASS_ChannelGetInfo(h, &info));
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_EQ(info.chans, 2u);
  // The stream must report float samples.
  EXPECT_TRUE(info.flags & BASS_SAMPLE_FLOAT);

  // Lossy encoders may add a delay and padding of their own: the length must
  // match what decodes, and the tone's length within the codec's frame.
  QWORD length = lib().BASS_ChannelGetLength(h, BASS_POS_BYTE);
  // A length of -1 means the library cannot give one.
  ASSERT_NE(length, static_cast<QWORD>(-1));
  double seconds = lib().BASS_ChannelBytes2Seconds(h, length);
  bool lossy = format == FileFormat::Ogg || format == FileFormat::Mp3 || format == FileFormat::Wma ||
               format == FileFormat::M4a;
  // Lossless formats must state exactly one second.
  EXPECT_NEAR(seconds, 1.0, lossy ? 0.050 : 0.0);
  // The test's WMA files lose one 2048-sample block between FFmpeg's encoder
  // and decoder; their header still states the full length.
  double tolerance = format == FileFormat::Wma ? 0.050 : 0.010;
  // decodeAll gives interleaved stereo floats, so size / 2 is the frame count and dividing by
  // 44100 gives seconds.
  EXPECT_NEAR(static_cast<double>(decodeAll(h).size() / 2) / 44100, seconds, tolerance);

  QWORD half = lib().BASS_ChannelSeconds2Bytes(h, 0.5);
  // 0.5 s at 44100 Hz is 22050 frames, and two channels of 4-byte floats make that 176400 bytes.
  EXPECT_EQ(half, 22050u * 2 * sizeof(float));
  ASSERT_TRUE(lib().BASS_ChannelSetPosition(h, half, BASS_POS_BYTE));
  EXPECT_NEAR(lib().BASS_ChannelBytes2Seconds(h, lib().BASS_ChannelGetPosition(h, BASS_POS_BYTE)), 0.5, 0.010);

  auto rest = decodeAll(h);
  // What remains after the seek must be about half a second shorter than the full decode.
  EXPECT_NEAR(static_cast<double>(rest.size() / 2) / 44100, seconds - 0.5, tolerance);
  EXPECT_GT(peak(rest, 2), 0.3f);
  // Once everything is decoded, the stream reports stopped and any further data request fails with
  // the ended error.
  EXPECT_EQ(lib().BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
  EXPECT_EQ(lib().BASS_ChannelGetData(h, rest.data(), 64), static_cast<DWORD>(-1));
  EXPECT_EQ(lib().BASS_ErrorGetCode(), BASS_ERROR_ENDED);
  EXPECT_TRUE(lib().BASS_StreamFree(h));
}

// The lambda names each instance after its file extension.
INSTANTIATE_TEST_SUITE_P(AllFormats, FormatsTest,
                         ::testing::Values(FileFormat::Wav, FileFormat::Aiff, FileFormat::Flac,
                                           FileFormat::Ogg, FileFormat::Mp3, FileFormat::Wma,
                                           FileFormat::M4a),
                         [](const auto& info) { return std::string(extensionOf(info.param)); });

// A damaged Ogg file (its last page fails its checksum) has a length the decoder cannot
// tell: no byte length is stated for it.
TEST_F(BassTest, LengthTooLargeForBytesIsNotAvailable) {
  std::string path = dir + "/damaged.ogg";
  ASSERT_TRUE(writeSoundFile(path, FileFormat::Ogg, tone(440, 0.2, 44100, 2)));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The last capture pattern marks the start of the file's final page.
  size_t last = bytes.rfind("OggS");
  ASSERT_NE(last, std::string::npos);
  uint64_t granule = 0x7FFFFFFFFFFFFFF0u;
  // Bytes 6 to 13 of an Ogg page header hold its granule position. A huge value there gives the
  // stream an end the library cannot express as a byte length.
  bytes.replace(last + 6, 8, reinterpret_cast<const char*>(&granule), 8);
  std::ofstream(path, std::ios::binary) << bytes;

  DWORD h = openDecoding(path);
  ASSERT_NE(h, 0u) << "error " << lib().BASS_ErrorGetCode();
  EXPECT_EQ(lib().BASS_ChannelGetLength(h, BASS_POS_BYTE), static_cast<QWORD>(-1));
  EXPECT_EQ(lib().BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
  EXPECT_TRUE(lib().BASS_StreamFree(h));
}

// A request for less than one frame copies nothing, from no buffer.
TEST_F(BassTest, DataRequestsShorterThanAFrameGiveNothing) {
  std::string path = dir + "/short.wav";
  ASSERT_TRUE(writeSoundFile(path, FileFormat::Wav, tone(440, 0.1, 44100, 2)));
  DWORD h = openDecoding(path);
  ASSERT_NE(h, 0u);
  float sample = 0;
  // 4 bytes with the float flag ask for a single float, less than one stereo frame; a length of 0
  // asks for nothing at all.
  EXPECT_EQ(lib().BASS_ChannelGetData(h, &sample, 4 | BASS_DATA_FLOAT), 0u);
  EXPECT_EQ(lib().BASS_ChannelGetData(h, &sample, 0 | BASS_DATA_FLOAT), 0u);
  EXPECT_TRUE(lib().BASS_StreamFree(h));
}

TEST_F(BassTest, MidiFileLastsToItsEndOfTrackAndSounds) {
  std::string path = dir + "/note.mid";
  // A MIDI file whose end of track comes at 1.5 s; both the stated length and the decoded length
  // must match it.
  writeBytes(path, makeMidi(1.5));
  DWORD h = openDecoding(path);
  ASSERT_NE(h, 0u) << "error " << lib().BASS_ErrorGetCode();
  QWORD length = lib().BASS_ChannelGetLength(h, BASS_POS_BYTE);
  EXPECT_NEAR(lib().BASS_ChannelBytes2Seconds(h, length), 1.5, 0.010);
  auto all = decodeAll(h);
  EXPECT_NEAR(static_cast<double>(all.size() / 2) / 44100, 1.5, 0.010);
  EXPECT_GT(peak(all, 2), 0.01f);
  BASS_CHANNELINFO info{};
  lib().BASS_ChannelGetInfo(h, &info);
  EXPECT_EQ(info.ctype, static_cast<DWORD>(BASS_CTYPE_STREAM_MIDI));
}

TEST_F(BassTest, ModuleDecodesToItsEndUnlessLooping) {
  std::string path = dir + "/song.mod";
  writeBytes(path, makeModule(16));  // 16 rows: 1.92 s
  DWORD h = lib().BASS_MusicLoad(FALSE, path.c_str(), 0, 0,
                                 BASS_MUSIC_DECODE | BASS_MUSIC_PRESCAN | BASS_SAMPLE_FLOAT, 44100);
  ASSERT_NE(h, 0u) << "error " << lib().BASS_ErrorGetCode();
  BASS_CHANNELINFO info{};
  lib().BASS_ChannelGetInfo(h, &info);
  EXPECT_EQ(info.ctype, static_cast<DWORD>(BASS_CTYPE_MUSIC_MOD));
  // With the prescan flag, the length is known before any decoding.
  double seconds = lib().BASS_ChannelBytes2Seconds(h, lib().BASS_ChannelGetLength(h, BASS_POS_BYTE));
  EXPECT_NEAR(seconds, 1.92, 0.010);
  auto all = decodeAll(h);
  EXPECT_NEAR(static_cast<double>(all.size() / 2) / 44100, seconds, 0.010);
  EXPECT_GT(peak(all, 2), 0.05f);
  EXPECT_EQ(lib().BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
  EXPECT_TRUE(lib().BASS_MusicFree(h));

  // The player's flags loop the module: it goes on past its length.
  h = lib().BASS_MusicLoad(FALSE, path.c_str(), 0, 0, 0x220004 | BASS_SAMPLE_FLOAT, 0);
  ASSERT_NE(h, 0u);
  // Decoding is capped at three seconds; reaching that cap shows the looped module does not stop
  // at its length.
  auto looped = decodeAll(h, 44100 * 3);
  EXPECT_GE(looped.size() / 2, 44100u * 3);
}

TEST_F(BassTest, ModulePlaysToItsEndOnTheMixer) {
  std::string path = dir + "/song.mod";
  writeBytes(path, makeModule(4));  // 0.48 s
  // Without the decode flag, the module plays through the library's own mixer. Each render(441) is
  // 10 ms at 44100 Hz, and blocks are counted until the channel stops or 100 have passed.
  DWORD h = lib().BASS_MusicLoad(FALSE, path.c_str(), 0, 0, BASS_MUSIC_PRESCAN, 0);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(lib().BASS_ChannelPlay(h, TRUE));
  size_t blocks = 0;
  float loudest = 0;
  while (lib().BASS_ChannelIsActive(h) != BASS_ACTIVE_STOPPED && blocks < 100) {
    loudest = std::fmax(loudest, peak(render(441), 2));
    ++blocks;
  }
  // 0.48 s is about 48 blocks; the count must be within three of that.
  EXPECT_NEAR(blocks * 0.01, 0.48, 0.03);
  EXPECT_GT(loudest, 0.05f);
}

TEST_F(BassTest, StreamsOpenFromMemoryAndFromWindowsStylePaths) {
  std::string path = dir + "/Tone.WAV";
  ASSERT_TRUE(writeSoundFile(path, FileFormat::Wav, tone(440, 0.25)));
  // A drive prefix, backslashes and a differently cased name must still find Tone.WAV.
  std::string windows = "C:" + dir + "/tone.wav";
  for (char& c : windows) if (c == '/') c = '\\';
  DWORD h = openDecoding(windows);
  ASSERT_NE(h, 0u) << lib().BASS_ErrorGetCode();
  EXPECT_EQ(decodeAll(h).size(), 11025u);

  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Opening from memory with the pointer, offset 0 and byte length must decode the same number of
  // values as opening the file.
  DWORD m = lib().BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(decodeAll(m).size(), 11025u);
}

TEST_F(BassTest, OpeningFailuresGiveTheirErrorCodes) {
  // A missing file gives an open error. 5000 repeated bytes give a format error, both as a stream
  // and as a module. An unknown handle gives a handle error.
  EXPECT_EQ(openDecoding(dir + "/missing.mp3"), 0u);
  EXPECT_EQ(lib().BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
  std::string junk = dir + "/junk.mp3";
  writeBytes(junk, std::vector<unsigned char>(5000, 0x41));
  EXPECT_EQ(openDecoding(junk), 0u);
  EXPECT_EQ(lib().BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  EXPECT_EQ(lib().BASS_MusicLoad(FALSE, junk.c_str(), 0, 0, 0, 0), 0u);
  EXPECT_EQ(lib().BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  EXPECT_FALSE(lib().BASS_ChannelPlay(12345, TRUE));
  EXPECT_EQ(lib().BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

}  // namespace
}  // namespace tarsk::audio::testing
