// Video clips made by others, from Debian packages (tools/packages/test-data.txt): MPEG-1
// without timestamps, Motion JPEG in QuickTime, Indeo 3 in AVI, and H.264 with MP3 or AAC
// sound in MP4. Each opens in the size ffprobe reports, shows the frames ffmpeg decodes for
// its middle, and plays to its end on the virtual clock, within a frame of its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tarsk_commands.h"
#include "tests/graphics/movies/movie_support.h"
#include "tests/support/command_calls.h"
#include "tests/support/process.h"

using namespace tarsk;
using namespace tarsk::test::movies;
using test::S;

namespace {

// What ffprobe says of the clip's video: width, height, frames read, frames per second.
struct Probe {
    int width = 0, height = 0, frames = 0;
    double rate = 0;
};

Probe probe(const std::string& path) {
    auto r = tarsk::test::runProcess({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                      "-show_entries", "stream=width,height,nb_read_frames,r_frame_rate", "-of",
                                      "csv=p=0", path});
    Probe p;
    int num = 0, den = 1;
    if (std::sscanf(r.out.c_str(), "%d,%d,%d/%d,%d", &p.width, &p.height, &num, &den, &p.frames) == 5 && den > 0)
        p.rate = double(num) / den;
    return p;
}

TEST(MovieClips, ClipsMadeByOthersOpenInTheirSizeAndPlayToTheirEnd) {
    const char* gem = "/usr/share/gem/examples/data/";
    const char* imageio = "/usr/lib/python3/dist-packages/imageio/resources/images/";
    const std::vector<std::string> clips = {std::string(gem) + "alea.mpg", std::string(gem) + "anim-1.mov",
                                            std::string(gem) + "homer.avi", std::string(imageio) + "cockatoo.mp4",
                                            std::string(imageio) + "realshort.mp4"};
    for (const std::string& clip : clips) {
        Probe p = probe(clip);
        ASSERT_GT(p.frames, 0) << clip << ": ffprobe found no frames (is the package installed?)";
        double frameMs = 1000 / p.rate, lengthMs = p.frames * frameMs;
        int middle = p.frames / 2;
        std::string around = std::to_string(middle - 1) + "\\," + std::to_string(middle + 1);
        std::vector<uint32_t> frames = decodedFrames(clip, "'select=between(n\\," + around + ")'");
        size_t frameSize = size_t(p.width) * size_t(p.height);
        ASSERT_EQ(frames.size(), 3 * frameSize) << clip;
        EXPECT_EQ(run([&] {
            _fgraphics(1280, 720, 0, 2);
            int32_t start = virtualClockMillis();
            int32_t m = _fopenmovie(S(clip));
            ASSERT_NE(m, 0) << clip;
            EXPECT_EQ(_fmoviewidth(m), p.width) << clip;
            EXPECT_EQ(_fmovieheight(m), p.height) << clip;
            clockTo(start, int32_t((middle + 0.5) * frameMs));
            EXPECT_EQ(_fdrawmovie(m, 0, 0, -1, -1), 1) << clip;
            // The frame of that moment, within one (decoders differ in how they time frames
            // without a timestamp of their own), converted alike within a little.
            double closest = 255;
            for (int i = 0; i < 3; ++i)
                closest = std::min(closest, differenceFrom(frames.data() + i * frameSize, p.width, p.height));
            EXPECT_LT(closest, 5) << clip << ": not near frame " << middle;
            int32_t ended = 0;
            for (int32_t ms = int32_t(std::max(lengthMs / 2, lengthMs - 300)); ms < lengthMs * 2 && !ended; ms += 10) {
                clockTo(start, ms);
                if (!_fdrawmovie(m, 0, 0, -1, -1)) ended = ms;
            }
            EXPECT_EQ(_fmovieplaying(m), 0) << clip;
            EXPECT_NEAR(ended, lengthMs, frameMs + 10) << clip;
            _fclosemovie(m);
        }), "") << clip;
    }
}

}  // namespace
