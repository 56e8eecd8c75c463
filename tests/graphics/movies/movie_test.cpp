// The movie commands on videos made here by the ffmpeg tool (a test pattern with a frame
// counter, with and without a tone): frames at their time on the virtual clock, stretching,
// frames cut at the buffer's edges in each pixel layout, the end, damaged files, frames too
// large for a canvas, the sound on the recorded offline mix, and mode changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/graphics/movies/movie_support.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/host/gx_host.h"
#include "runtime/sound/driver/sound_driver.h"
#include "support/measure.h"
#include "tarsk_commands.h"
#include "tests/support/command_calls.h"

using namespace tarsk;
using test::S;
using namespace tarsk::test::movies;

namespace {

constexpr int kWidth = 160, kHeight = 120, kFrames = 50, kFrameMs = 40;  // 2 s at 25 fps

std::string pattern(bool tone) {
    return "-f lavfi -i testsrc=size=160x120:rate=25:duration=2" +
           std::string(tone ? " -f lavfi -i sine=frequency=1000:duration=2 -c:a aac" : "");
}

// The test movie in H.264 and Matroska, made once; with the tone or without sound.
std::string movie(bool tone) {
    std::string path = folder() + (tone ? "/pattern-tone.mkv" : "/pattern.mkv");
    if (!std::ifstream(path)) ffmpeg(pattern(tone) + " -c:v libx264 -pix_fmt yuv420p " + path);
    return path;
}

// Every frame of the movie as the ffmpeg tool decodes it, ARGB, at its width or stretched
// to twice that width.
const std::vector<uint32_t>& referenceFrames(bool stretched) {
    static std::vector<uint32_t> frames[2];
    std::vector<uint32_t>& out = frames[stretched];
    if (out.empty()) out = decodedFrames(movie(true), stretched ? "scale=320:120:flags=bilinear" : "");
    return out;
}

// The mean channel difference between the buffer at 0, 0 and the reference frame.
double differenceFromFrame(int frame, bool stretched = false) {
    int width = stretched ? 2 * kWidth : kWidth;
    return differenceFrom(referenceFrames(stretched).data() + size_t(frame) * width * kHeight, width, kHeight);
}

TEST(Movies, FramesAppearAtTheirTimeInTheirSizeOrStretched) {
    ASSERT_EQ(referenceFrames(false).size(), size_t(kFrames) * kWidth * kHeight);
    EXPECT_EQ(run([] {
        int32_t start = virtualClockMillis();
        int32_t m = _fopenmovie(S(movie(true)));
        ASSERT_NE(m, 0);
        EXPECT_EQ(_fmoviewidth(m), kWidth);
        EXPECT_EQ(_fmovieheight(m), kHeight);
        EXPECT_EQ(_fmovieplaying(m), 1);
        for (int frame : {0, 1, 7, 30, 49}) {
            // Late in the frame: the pictures may wait a little for the sound track's start.
            clockTo(start, frame * kFrameMs + kFrameMs * 3 / 4);
            EXPECT_EQ(_fdrawmovie(m, 0, 0, -1, -1), 1);
            EXPECT_LT(differenceFromFrame(frame), 3) << "frame " << frame;
            // The frame shown differs clearly from its neighbours (the counter and the moving part).
            if (frame > 0) {
                EXPECT_GT(differenceFromFrame(frame - 1), differenceFromFrame(frame) + 1);
            }
        }
        EXPECT_EQ(_fdrawmovie(m, 0, 0, kWidth * 2, kHeight), 1);  // the last frame again, twice as wide
        EXPECT_LT(differenceFromFrame(49, true), 3);
        _fclosemovie(m);
    }), "");
}

// The largest channel difference between the buffer and the first frame drawn at x, y,
// over the buffer's pixels the frame covers; the pixels it does not cover must keep `paper`.
int worstDifferenceAt(int x, int y, uint32_t paper) {
    const uint32_t* frame = referenceFrames(false).data();
    gxCanvas& buffer = currentBuffer();
    buffer.beginAccess();
    int worst = 0;
    for (int by = 0; by < buffer.height(); ++by)
        for (int bx = 0; bx < buffer.width(); ++bx) {
            bool covered = bx >= x && bx < x + kWidth && by >= y && by < y + kHeight;
            uint32_t expected = covered ? frame[(by - y) * kWidth + (bx - x)] : paper;
            worst = std::max(worst, channelDifference(buffer.peekPixelFast(bx, by), expected));
        }
    buffer.endAccess();
    return worst;
}

TEST(Movies, FramesCutAtTheBufferEdgesInEveryPixelLayout) {
    const uint32_t paper = 0xFF204060;
    struct Case {
        PixelLayout layout;
        int tolerance;  // 16-bit pixels keep 5 or 6 bits of a channel
    };
    for (Case c : {Case{PixelLayout::kX8R8G8B8, 6}, Case{PixelLayout::kA8R8G8B8, 6}, Case{PixelLayout::kR5G6B5, 12}}) {
        EXPECT_EQ(run([&] {
            gxCanvas canvas(nullptr, Surface::make(240, 180, gxPixelFormat::of(c.layout), false), 0);
            gxCanvas* back = &currentBuffer();
            selectBuffer(&canvas);
            int32_t m = _fopenmovie(S(movie(false)));
            ASSERT_NE(m, 0);
            // Inside, over the top left, over the bottom right corner.
            for (auto [x, y] : {std::pair{10, 20}, {-50, -30}, {150, 100}}) {
                _fclscolor(paper >> 16 & 255, paper >> 8 & 255, paper & 255);
                _fcls();
                EXPECT_EQ(_fdrawmovie(m, x, y, -1, -1), 1);
                EXPECT_LE(worstDifferenceAt(x, y, paper), c.tolerance) << int(c.layout) << " at " << x << ", " << y;
            }
            _fclosemovie(m);
            selectBuffer(back);
        }), "");
    }
}

TEST(Movies, AHugeStretchShowsItsVisiblePartAsTheWholeStretchWould) {
    constexpr int kTimes = 32, kX = -138 * kTimes, kY = -88 * kTimes;  // 5120 x 3840 (78 MB whole); colour edges show
    std::vector<uint32_t> whole =
        decodedFrames(movie(false), "'select=eq(n\\,0)',scale=" + std::to_string(kWidth * kTimes) + ":" +
                                        std::to_string(kHeight * kTimes) + ":flags=bilinear");
    ASSERT_EQ(whole.size(), size_t(kWidth) * kTimes * kHeight * kTimes);
    EXPECT_EQ(run([&] {
        _fgraphics(240, 180, 0, 2);
        int32_t m = _fopenmovie(S(movie(false)));
        ASSERT_NE(m, 0);
        EXPECT_EQ(_fdrawmovie(m, kX, kY, kWidth * kTimes, kHeight * kTimes), 1);
        gxCanvas& buffer = currentBuffer();
        buffer.beginAccess();
        int worst = 0;
        for (int y = 0; y < buffer.height(); ++y)
            for (int x = 0; x < buffer.width(); ++x)
                worst = std::max(worst, channelDifference(buffer.peekPixelFast(x, y),
                                                          whole[size_t(y - kY) * kWidth * kTimes + size_t(x - kX)]));
        buffer.endAccess();
        EXPECT_LE(worst, 6);
        _fclosemovie(m);
    }), "");
}

TEST(Movies, EndsAfterTheLastFrameAndThenDrawsNothing) {
    EXPECT_EQ(run([] {
        int32_t start = virtualClockMillis();
        int32_t m = _fopenmovie(S(movie(false)));  // no sound track
        ASSERT_NE(m, 0);
        clockTo(start, (kFrames - 1) * kFrameMs + 1);
        EXPECT_EQ(_fdrawmovie(m, 0, 0, -1, -1), 1);
        clockTo(start, kFrames * kFrameMs + 1);
        currentBuffer().clear();
        EXPECT_EQ(_fdrawmovie(m, 0, 0, -1, -1), 0);
        EXPECT_EQ(_fmovieplaying(m), 0);
        EXPECT_EQ(_fdrawmovie(m, 0, 0, -1, -1), 0);
        EXPECT_EQ(currentBuffer().peekPixel(80, 60) & 0xFFFFFF, 0u);
        EXPECT_EQ(_fmoviewidth(m), kWidth);  // an ended movie stays open until closed
        _fclosemovie(m);
        EXPECT_EQ(_fmovieplaying(m), 0);
    }), "");
}

// Plays the file on the virtual clock; the number of draws that showed a frame.
int playToEnd(int32_t m) {
    int32_t start = virtualClockMillis();
    int shown = 0;
    for (int step = 0; step < 200 && _fdrawmovie(m, 0, 0, -1, -1); ++step) {
        ++shown;
        clockTo(start, (step + 1) * kFrameMs);
    }
    return shown;
}

TEST(Movies, DamagedFilesPlayWhatTheyCanAndEnd) {
    std::ifstream in(movie(true), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    struct Case {
        const char* name;
        std::string bytes;
        int fewestFrames, mostFrames;
    };
    std::string garbled = whole;
    for (size_t i = whole.size() / 3; i < whole.size() / 3 + 2000; ++i) garbled[i] = char(i * 131);
    std::vector<Case> cases = {
        // The pictures start a little after the sound in this file, so may end one step later.
        {"whole", whole, kFrames, kFrames + 1},
        {"truncated", whole.substr(0, whole.size() / 2), 5, kFrames - 5},
        {"garbled", garbled, 5, kFrames},
    };
    for (const Case& c : cases) {
        std::string path = folder() + "/" + c.name + ".mkv";
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(run([&] {
            int32_t m = _fopenmovie(S(path));
            ASSERT_NE(m, 0) << c.name;
            int shown = playToEnd(m);
            EXPECT_GE(shown, c.fewestFrames) << c.name;
            EXPECT_LE(shown, c.mostFrames) << c.name;
            EXPECT_EQ(_fmovieplaying(m), 0) << c.name;
        }), "");
    }
}

TEST(Movies, FilesWithoutVideoDoNotOpenAndModeChangesCloseMovies) {
    std::string sound = folder() + "/tone.wav";
    ffmpeg("-f lavfi -i sine=frequency=1000:duration=1 " + sound);
    std::string text = folder() + "/text.mkv";
    std::ofstream(text) << "not a movie";
    EXPECT_EQ(run([&] {
        EXPECT_EQ(_fopenmovie(S(folder() + "/missing.mkv")), 0);
        EXPECT_EQ(_fopenmovie(S(sound)), 0);
        EXPECT_EQ(_fopenmovie(S(text)), 0);
        int32_t m = _fopenmovie(S(movie(false)));
        ASSERT_NE(m, 0);
        _fgraphics(320, 240, 0, 2);
        EXPECT_TRUE(graphicsState().movies.empty());
        EXPECT_EQ(_fmovieplaying(m), 0);
        EXPECT_EQ(_fdrawmovie(m, 0, 0, -1, -1), 0);
    }), "");
}

// A one-frame, low-quality MJPEG movie of the given size; its path.
std::string mjpegMovie(const std::string& size) {
    std::string path = folder() + "/huge-" + size + ".avi";
    ffmpeg("-f lavfi -i color=size=" + size + ":rate=25 -frames:v 1 -c:v mjpeg -q:v 31 -pix_fmt yuvj420p " + path);
    return path;
}

// The same movie with its headers claiming 160 x 120 frames.
std::string claimingSmallFrames(const std::string& movie) {
    std::ifstream in(movie, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
    };
    size_t header = bytes.find("avih"), format = bytes.find("strf");
    if (header == std::string::npos || format == std::string::npos || format + 16 > bytes.size()) {
        ADD_FAILURE() << movie << " has no AVI headers";
        return movie;
    }
    put(header + 8 + 32, 160), put(header + 8 + 36, 120);  // the main header's width and height
    put(format + 8 + 4, 160), put(format + 8 + 8, 120);    // the bitmap header's
    std::string path = movie + ".claiming-small.avi";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(Movies, FramesLargerThanAnyCanvasDoNotOpen) {
    // A side over 16384; over 2^26 pixels; and over 2^26 pixels under headers claiming less.
    std::string wide = mjpegMovie("16400x16"), large = mjpegMovie("8200x8200");
    for (const std::string& path : {wide, large, claimingSmallFrames(large)})
        EXPECT_EQ(run([&] { EXPECT_EQ(_fopenmovie(S(path)), 0) << path; }), "");
}

TEST(Movies, TheSoundTrackReachesTheMixUntilClosed) {
    std::string record = folder() + "/mix.wav";
    setenv("TARSK_AUDIO_OUTPUT", "offline", 1);
    setenv("TARSK_AUDIO_RECORD", record.c_str(), 1);
    EXPECT_EQ(run([] {
        int32_t start = virtualClockMillis();
        int32_t m = _fopenmovie(S(movie(true)));
        ASSERT_NE(m, 0);
        clockTo(start, 500);
        _fclosemovie(m);
        clockTo(start, 700);
        currentHost()->audio()->catchUp();
    }), "");
    unsetenv("TARSK_AUDIO_RECORD");
    std::vector<float> stereo = recordedMix(record);
    const size_t rate = SoundDriver::kOutputRate;
    ASSERT_GE(stereo.size(), rate * 7 / 10 * 2);
    std::vector<float> playing(stereo.begin(), stereo.begin() + rate / 2 * 2);
    std::vector<float> closed(stereo.begin() + rate * 52 / 100 * 2, stereo.begin() + rate * 7 / 10 * 2);
    std::vector<float> left(playing.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = playing[i * 2];
    EXPECT_GT(audio::testing::peak(playing, 2), 0.1f);  // the tone is at 1/8 of full scale
    EXPECT_NEAR(audio::testing::dominantFrequency(left, int(rate)), 1000, 20);
    EXPECT_EQ(audio::testing::peak(closed, 2), 0.0f);  // closing stops the sound
}

}  // namespace
