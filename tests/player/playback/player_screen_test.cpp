// The player started with a sound file on its command line, on the audio library's offline
// output in step with the virtual clock: its player window plays the file and shows the
// picture embedded in the file's tag, and the mix holds the file's sound. One start-up; the
// checks follow each other.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include "support/measure.h"
#include "support/sound_files.h"
#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

// The screen size matches the rig's Xvfb screen, and orangeBox scans exactly this area; kPicture
// is the side of the square cover picture in pixels.
constexpr int kWidth = 1280, kHeight = 800, kPicture = 64;

// Writes v as four bytes, most significant first, as the APIC frame's size field needs: 0x00000102
// gives 00 00 01 02.
void append32be(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(v >> shift & 0xFF);
}
// Least significant byte first, as every BMP header field is stored: 54 gives 36 00 00 00.
void append32le(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += char(v >> shift & 0xFF);
}

// A 64 x 64 picture: orange above, green below.
std::string coverBmp() {
    // Each pixel is a 3-byte blue, green, red triple, so a row is 64 * 3 = 192 bytes, a multiple
    // of four that needs no row padding.
    std::string pixels;
    for (int y = 0; y < kPicture; ++y)
        for (int x = 0; x < kPicture; ++x) {
            // Because the rows are stored bottom-up, y >= 32 is the upper half on screen and gets
            // the orange triple that isOrange accepts.
            bool top = y >= kPicture / 2;  // rows run bottom-up
            pixels += top ? std::string("\x00\x80\xFF", 3) : std::string("\x64\xC8\x00", 3);
        }
    // The 14-byte file header plus the 40-byte info header make the 54 used below as both the size
    // offset and the pixel data offset.
    std::string bmp = "BM";
    append32le(bmp, uint32_t(54 + pixels.size()));
    append32le(bmp, 0);
    append32le(bmp, 54);
    append32le(bmp, 40);
    append32le(bmp, kPicture);
    append32le(bmp, kPicture);
    // One colour plane at 24 bits per pixel, matching the 3-byte pixels.
    bmp += std::string("\x01\x00\x18\x00", 4);
    // Six zero fields (compression, image size, resolutions, colour counts) complete the 40-byte
    // info header.
    for (int i = 0; i < 6; ++i) append32le(bmp, 0);
    return bmp + pixels;
}

// An ID3v2.3 tag with the picture as its front cover.
std::string coverTag() {
    // The frame body holds a text encoding byte, the MIME type ending in a zero byte, picture type
    // 3 and an empty description ending in a zero byte, then the bitmap itself.
    std::string frame = std::string("\x00", 1) + "image/bmp" + std::string("\x00\x03\x00", 3) + coverBmp();
    std::string body = "APIC";
    append32be(body, uint32_t(frame.size()));
    body += std::string("\x00\x00", 2) + frame;
    std::string tag = "ID3" + std::string("\x03\x00\x00", 3);
    uint32_t size = uint32_t(body.size());
    // The tag size is synchsafe: four 7-bit groups, each byte below 0x80. A 300-byte body gives 00
    // 00 02 2C. The size excludes the 10-byte tag header.
    for (int shift = 21; shift >= 0; shift -= 7) tag += char(size >> shift & 0x7F);
    return tag + body;
}

// The MP3 encoder's file with any tag of its own replaced by ours.
void writeTaggedMp3(const std::string& path, const std::string& scratch) {
    // The scratch file holds 20 seconds of 440 Hz, the frequency TheMixHoldsTheFilesSound looks
    // for at the end of the mix.
    ASSERT_TRUE(audio::testing::writeSoundFile(scratch, audio::testing::FileFormat::Mp3, audio::testing::tone(440, 20)));
    std::ifstream in(scratch, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string mp3 = bytes.str();
    // If the encoder wrote an ID3v2 tag, its synchsafe size in bytes 6 to 9, plus the 10-byte
    // header, is cut off, so our tag is the only one at the front.
    if (mp3.compare(0, 3, "ID3") == 0) {
        size_t size = 0;
        for (int i = 6; i < 10; ++i) size = size << 7 | (uint8_t(mp3[size_t(i)]) & 0x7F);
        mp3 = mp3.substr(10 + size);
    }
    std::ofstream(path, std::ios::binary) << coverTag() << mp3;
}

// The bounds admit the cover's orange with margin for scaling but reject the green half, whose red
// is 0x00.
bool isOrange(uint32_t rgb) { return (rgb >> 16 & 0xFF) > 200 && (rgb >> 8 & 0xFF) > 90 && (rgb >> 8 & 0xFF) < 170 && (rgb & 0xFF) < 60; }

struct Box {
    // An empty box has a width of about -2^30, so the cover wait below fails until at least one
    // orange pixel is found.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left; }
};

// Bounding box of every orange pixel on the whole screen, with right and bottom exclusive.
Box orangeBox(const Screenshot& shot) {
    Box box;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (isOrange(shot.at(x, y)))
                box.left = std::min(box.left, x), box.top = std::min(box.top, y), box.right = std::max(box.right, x + 1),
                box.bottom = std::max(box.bottom, y + 1);
    return box;
}

// One program start is shared by both tests, and they rely on running in the order written: the
// first waits for the cover, the second stops the program and sets stopped_ so TearDownTestSuite
// does not stop it again.
class PlayerScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/kestrova-player-screen-XXXXXX";
        folder_ = std::string(mkdtemp(pattern)) + "/";
        writeTaggedMp3(folder_ + "song.mp3", folder_ + "plain.mp3");
        rig_ = new PlayerRig({kWidth, kHeight, 24});
        ASSERT_TRUE(rig_->ready());
        // Written before start so the player reads the setting when it starts.
        hideClouds(rig_->dataHome());
        rig_->start({binaryFolder() + "kestrova", folder_ + "song.mp3"},
                    {"TARSK_VIRTUAL_CLOCK_MS=16", "TARSK_AUDIO_OUTPUT=offline", "TARSK_BASS_RECORD=" + folder_ + "mix.wav"});
    }
    static void TearDownTestSuite() {
        // The rig is stopped here only when TheMixHoldsTheFilesSound did not get to do it.
        if (rig_ && !stopped_) rig_->stop(20000);
        delete rig_;
        rig_ = nullptr;
    }
    static PlayerRig* rig_;
    static std::string folder_;
    static Box cover_;
    static bool stopped_;
};
PlayerRig* PlayerScreen::rig_ = nullptr;
std::string PlayerScreen::folder_;
Box PlayerScreen::cover_;
bool PlayerScreen::stopped_ = false;

TEST_F(PlayerScreen, TheFileOnTheCommandLinePlaysWithItsCover) {
    ASSERT_NE(rig_, nullptr);
    Screenshot shot;
    EXPECT_TRUE(waitFor("the cover picture", [&] {
        shot = rig_->screenshot();
        cover_ = orangeBox(shot);
        return cover_.width() > 100;
    }, 60000));
    keepScreenshot(shot, "player_playing");
    // The picture is fitted into 200 x 200; its top half is orange.
    EXPECT_NEAR(cover_.width(), 200, 4);
    EXPECT_NEAR(cover_.bottom - cover_.top, 100, 4);
}

TEST_F(PlayerScreen, TheMixHoldsTheFilesSound) {
    ASSERT_NE(rig_, nullptr);
    // The program has to end before mix.wav is read.
    ProcessResult ended = rig_->stop(20000);
    stopped_ = true;
    EXPECT_EQ(ended.status, 0) << ended.err;
    SF_INFO info{};
    SNDFILE* file = sf_open((folder_ + "mix.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // Two channels per frame are assumed here; only the left one is kept.
    std::vector<float> frames(size_t(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> left;
    for (size_t i = 0; i < frames.size(); i += 2) left.push_back(frames[i]);
    std::cout << "mix: " << double(left.size()) / info.samplerate << " s\n";
    ASSERT_GT(left.size(), size_t(16384));
    // The last 16384 frames of the mix are measured, where the file should still be playing its
    // tone.
    std::vector<float> end(left.end() - 16384, left.end());
    EXPECT_NEAR(audio::testing::dominantFrequency(end, info.samplerate), 440, 10);
}

}  // namespace
}  // namespace tarsk::test
