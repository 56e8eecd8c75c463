// What the movie tests share: a scratch folder, the ffmpeg tool, programs run on the
// virtual clock, the frames of a movie as the ffmpeg tool decodes them, and the recorded mix.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/host/virtual_clock.h"
#include "support/sound_files.h"
#include "tests/support/program_frame.h"

namespace tarsk::test::movies {

inline std::string folder() {
    static const std::string path = audio::testing::scratchDirectory("movies");
    return path;
}

inline void ffmpeg(const std::string& arguments) {
    std::string command = "ffmpeg -nostdin -y -loglevel error " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Moves the virtual clock on to `ms` after `start` (it never goes back).
inline void clockTo(int32_t start, int32_t ms) { advanceVirtualClock(start + ms - virtualClockMillis()); }

inline std::string run(std::function<void()> body) {
    return runAsProgram(std::move(body), {.modules = {"basic", "graphics", "audio"}});
}

// The frames of the movie's video as the ffmpeg tool decodes them (with `filter` applied
// when given), ARGB, one after the other.
inline std::vector<uint32_t> decodedFrames(const std::string& movie, const std::string& filter = "") {
    std::string raw = folder() + "/frames.bgra";
    ffmpeg("-i " + movie + " -map 0:v:0 -fps_mode passthrough" + (filter.empty() ? "" : " -vf " + filter) +
           " -f rawvideo -pix_fmt bgra " + raw);
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

inline int channelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    return most;
}

// The mean channel difference between the current buffer at 0, 0 and a width x height frame.
inline double differenceFrom(const uint32_t* frame, int width, int height) {
    gxCanvas& buffer = currentBuffer();
    buffer.beginAccess();
    double total = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) total += channelDifference(buffer.peekPixelFast(x, y), frame[y * width + x]);
    buffer.endAccess();
    return total / (double(width) * height);
}

// The program's mix, recorded on the virtual clock, as interleaved stereo.
inline std::vector<float> recordedMix(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> out(size_t(info.frames) * size_t(std::max(info.channels, 0)));
    if (file) sf_readf_float(file, out.data(), info.frames);
    sf_close(file);
    return out;
}

}  // namespace tarsk::test::movies
