// Pictures made by others (the sample pictures of a Debian package, one per format) loaded
// as images, their sizes and every pixel checked against what an independent reader
// (Python's imaging library) makes of the same files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tarsk_commands.h"
#include "tests/support/command_calls.h"
#include "tests/support/process.h"
#include "tests/support/program_frame.h"

using namespace tarsk;

namespace {

const std::string kSamples = "/usr/libexec/installed-tests/SDL2_image/";

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // top row first
};

// Width, height and the RGB of every pixel as the imaging library reads them.
Picture readIndependently(const std::string& file) {
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(im.size[0], im.size[1])\n"
        "print(' '.join('%d' % (r << 16 | g << 8 | b) for r, g, b in im.getdata()))\n";
    auto result = test::runProcess({"/usr/bin/python3", "-c", script, file});
    EXPECT_EQ(result.status, 0) << result.err;
    Picture picture;
    std::istringstream in(result.out);
    in >> picture.width >> picture.height;
    for (uint32_t v; in >> v;) picture.rgb.push_back(v);
    return picture;
}

int channelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return worst;
}

TEST(ImageFiles, SamplePicturesOfEveryFormatLoadAsTheIndependentReaderSeesThem) {
    // JPEG decoders choose their inverse transform and upsampling (the two readers differ by
    // up to 3 steps in a channel, 2.4 on average, here); the others must match exactly. The
    // BMP has the 124-byte info header.
    for (auto [name, tolerance] : {std::pair{"sample.png", 0}, {"sample.bmp", 0}, {"sample.tga", 0},
                                   {"sample.pcx", 0}, {"sample.jpg", 4}}) {
        std::string file = kSamples + name;
        Picture expected = readIndependently(file);
        ASSERT_GT(expected.width, 0) << file;
        ASSERT_EQ(expected.rgb.size(), size_t(expected.width * expected.height)) << file;
        int limit = tolerance;
        test::runAsProgram(
            [&] {
                int32_t image = _floadimage(test::S(file));
                ASSERT_NE(image, 0) << file;
                EXPECT_EQ(_fimagewidth(image), expected.width) << file;
                EXPECT_EQ(_fimageheight(image), expected.height) << file;
                int32_t buffer = _fimagebuffer(image, 0);
                int worst = 0, total = 0;
                for (int y = 0; y < expected.height; ++y) {
                    for (int x = 0; x < expected.width; ++x) {
                        int d = channelDistance(uint32_t(_freadpixel(x, y, buffer)), expected.rgb[size_t(y * expected.width + x)]);
                        worst = std::max(worst, d);
                        total += d;
                    }
                }
                EXPECT_LE(worst, limit) << file;
                EXPECT_LE(total, limit * expected.width * expected.height * 3 / 4) << file;
            },
            {.modules = {"basic", "graphics"}});
    }
}

}  // namespace
