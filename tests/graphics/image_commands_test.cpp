// The image commands run as a program without a window: strips cut into frames, frames
// made, copied, freed and grabbed, drawn with handles and origins, tiled, transformed
// and tested for collisions, with exact pixels.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/host/arena.h"
#include "tarsk_commands.h"
#include "tests/support/command_calls.h"
#include "tests/support/program_frame.h"

using namespace tarsk;
using test::errorOf;
using test::S;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

std::string runWithGraphics(std::function<void()> test, bool debug = true) {
    return test::runAsProgram(test, {.modules = {"basic", "graphics"}, .debugChecks = debug});
}

std::string tempFile(const char* name) { return testing::TempDir() + "/tarsk_images_" + name; }

uint32_t pixel(int32_t image, int32_t x, int32_t y, int32_t frame = 0) {
    return uint32_t(_freadpixel(x, y, _fimagebuffer(image, frame)));
}
uint32_t screen(int32_t x, int32_t y) { return uint32_t(_freadpixel(x, y, 0)); }

void fill(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, int32_t frame = 0) {
    gxCanvas& canvas = *fromHandle<gxCanvas>(_fimagebuffer(image, frame));
    for (int32_t j = y; j < y + height; ++j)
        for (int32_t i = x; i < x + width; ++i) canvas.pokePixel(i, j, argb);
}

// A 100 x 32 strip of 32 x 32 cells red, green, blue and a white remainder, saved as BMP.
std::string stripFile() {
    int32_t strip = _fcreateimage(100, 32, 1);
    fill(strip, 0, 0, 32, 32, kRed);
    fill(strip, 32, 0, 32, 32, kGreen);
    fill(strip, 64, 0, 32, 32, kBlue);
    fill(strip, 96, 0, 4, 32, kWhite);
    std::string file = tempFile("strip.bmp");
    EXPECT_EQ(_fsaveimage(strip, S(file), 0), 1);
    _ffreeimage(strip);
    return file;
}

TEST(ImageCommands, LoadAnimImageWalksTheCellsFromTheFirstOne) {
    runWithGraphics([] {
        std::string file = stripFile();
        int32_t image = _floadanimimage(S(file), 32, 32, 1, 2);
        ASSERT_NE(image, 0);
        EXPECT_EQ(_fimagewidth(image), 32);
        EXPECT_EQ(pixel(image, 0, 0, 0), kGreen);
        EXPECT_EQ(pixel(image, 31, 31, 0), kGreen);
        EXPECT_EQ(pixel(image, 0, 0, 1), kBlue);
        EXPECT_EQ(errorOf([&] { _fdrawimage(image, 0, 0, 2); }), "Image frame out of range");
        // Cells of 50 x 16: two per row, two rows; from cell 1 the walk goes down a row.
        int32_t grid = _floadanimimage(S(file), 50, 16, 1, 3);
        ASSERT_NE(grid, 0);
        EXPECT_EQ(pixel(grid, 0, 0, 0), kGreen);  // x 50
        EXPECT_EQ(pixel(grid, 0, 0, 1), kRed);    // x 0, y 16
        EXPECT_EQ(pixel(grid, 49, 0, 2), kWhite); // x 99
        EXPECT_EQ(_floadanimimage(S(file), 0, 32, 0, 1), 0);
        EXPECT_EQ(_floadanimimage(S(tempFile("missing.png")), 32, 32, 0, 1), 0);
        EXPECT_EQ(errorOf([&] { _floadanimimage(S(file), 32, 32, 2, 2); }), "Not enough frames in bitmap");
    });
    // Raised with debug checks off too.
    struct Case {
        int32_t first, count;
        const char* message;
    };
    for (const Case& c : {Case{0, 0, "Illegal frame count"}, Case{-1, 1, "Illegal first frame"}}) {
        runWithGraphics(
            [&] { EXPECT_EQ(errorOf([&] { _floadanimimage(S(tempFile("strip.bmp")), 32, 32, c.first, c.count); }), c.message); },
            false);
    }
}

TEST(ImageCommands, CreateCopyFreeAndTheImageSet) {
    runWithGraphics([] {
        _fautomidhandle(1);
        int32_t image = _fcreateimage(10, 6, 2);
        EXPECT_EQ(_fimagexhandle(image), 5);
        EXPECT_EQ(_fimageyhandle(image), 3);
        _fautomidhandle(0);
        EXPECT_EQ(pixel(image, 9, 5, 1), kBlack);
        fill(image, 0, 0, 10, 6, kRed, 1);
        _fmaskimage(image, 255, 0, 0);
        int32_t copy = _fcopyimage(image);
        EXPECT_EQ(pixel(copy, 9, 5, 1), kRed);
        EXPECT_EQ(_fimagexhandle(copy), 5);
        EXPECT_EQ(_fimagexhandle(image), 5);  // put back after the copy
        // The copy keeps the mask colour: drawing its red frame leaves the buffer as it was.
        _fdrawimage(copy, 50, 50, 1);
        EXPECT_EQ(screen(50, 50), kBlack);
        EXPECT_EQ(errorOf([] { _fimagewidth(_fcreateimage(3, 3, 0)); }), "Image frame out of range");
        // FreeImage of the image holding the current buffer: the front buffer, origin 0,0.
        _fsetbuffer(_fimagebuffer(copy, 1));
        _forigin(4, 4);
        _ffreeimage(copy);
        _ffreeimage(copy);  // no longer in the set: ignored
        EXPECT_EQ(_fgraphicsbuffer(), _ffrontbuffer());
        EXPECT_EQ(graphicsState().buffer->originX(), 0);
        EXPECT_EQ(errorOf([&] { _fimagewidth(copy); }), "Image does not exist");
    });
    // A mode change frees every image.
    runWithGraphics([] {
        int32_t image = _fcreateimage(4, 4, 1);
        _fgraphics(640, 480, 16, 1);
        EXPECT_EQ(errorOf([&] { _fdrawimage(image, 0, 0, 0); }), "Image does not exist");
    });
}

TEST(ImageCommands, DrawImageSubtractsTheHandleAndAddsTheOrigin) {
    runWithGraphics([] {
        _fclscolor(0, 0, 255);
        _fcls();
        int32_t image = _fcreateimage(10, 10, 1);
        fill(image, 0, 0, 10, 10, kRed);
        fill(image, 2, 2, 1, 1, 0);  // the mask colour: left out by DrawImage only
        _fhandleimage(image, 5, 5);
        _forigin(100, 0);
        _fdrawimage(image, 10, 10, 0);
        _forigin(0, 0);
        EXPECT_EQ(screen(105, 5), kRed);
        EXPECT_EQ(screen(114, 14), kRed);
        EXPECT_EQ(screen(104, 5), kBlue);
        EXPECT_EQ(screen(115, 14), kBlue);
        EXPECT_EQ(screen(107, 7), kBlue);
        _fdrawblock(image, 10, 10, 0);
        EXPECT_EQ(screen(7, 7), kBlack);
        // A rectangle of the frame: 3 x 2 from 4, 4, handle still subtracted.
        _fdrawimagerect(image, 30, 30, 4, 4, 3, 2, 0);
        EXPECT_EQ(screen(25, 25), kRed);
        EXPECT_EQ(screen(27, 26), kRed);
        EXPECT_EQ(screen(28, 25), kBlue);
        EXPECT_EQ(screen(25, 27), kBlue);
        // GrabImage takes what DrawBlock at the same place covers.
        int32_t grabbed = _fcreateimage(10, 10, 1);
        _fhandleimage(grabbed, 5, 5);
        _fgrabimage(grabbed, 10, 10, 0);
        EXPECT_EQ(pixel(grabbed, 2, 2), kBlack);
        EXPECT_EQ(pixel(grabbed, 0, 0), kRed);
    });
}

TEST(ImageCommands, TilesFormAGridThroughTheDrawingPointOverTheViewport) {
    runWithGraphics([] {
        int32_t tile = _fcreateimage(30, 10, 1);
        fill(tile, 0, 0, 30, 10, kGreen);
        fill(tile, 0, 0, 1, 10, kRed);  // marks each tile's left edge
        fill(tile, 1, 0, 1, 10, 0);     // mask colour
        int32_t target = _fcreateimage(100, 20, 1);
        struct Case {
            int32_t x, viewLeft;
            std::vector<int32_t> edges;
        };
        for (const Case& c : {Case{0, 0, {0, 30, 60, 90}}, Case{7, 0, {7, 37, 67, 97}}, Case{-30, 0, {0, 30, 60, 90}},
                              Case{0, 10, {30, 60}}}) {
            _fsetbuffer(_fimagebuffer(target, 0));
            _fclscolor(0, 0, 255);
            _fcls();
            _fviewport(c.viewLeft, 0, 100 - 2 * c.viewLeft, 20);
            _ftileimage(tile, c.x, 0, 0);
            _fviewport(0, 0, 100, 20);  // pixels outside the viewport read as the mask colour
            std::vector<int32_t> edges;
            for (int32_t x = 0; x < 100; ++x)
                if (screen(x, 5) == kRed) edges.push_back(x);
            EXPECT_EQ(edges, c.edges) << c.x << " " << c.viewLeft;
            EXPECT_EQ(screen(99 - c.viewLeft, 19), kGreen);  // the last tile, clipped
            EXPECT_EQ(screen(c.edges[0] + 1, 5), kBlue);     // masked
            if (c.viewLeft > 0) EXPECT_EQ(screen(c.viewLeft - 1, 5), kBlue);
        }
        _ftileblock(tile, 0, 0, 0);
        EXPECT_EQ(screen(31, 5), kBlack);
    });
}

// Every pixel of a frame, top row first.
std::vector<uint32_t> framePixels(int32_t image) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < _fimageheight(image); ++y)
        for (int32_t x = 0; x < _fimagewidth(image); ++x) pixels.push_back(pixel(image, x, y));
    return pixels;
}

// A 10 x 5 frame whose red is 20 x and green 40 y, handle 3, 2.
int32_t gradient() {
    int32_t image = _fcreateimage(10, 5, 1);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 10; ++x) fill(image, x, y, 1, 1, 0xFF000000u | uint32_t(20 * x) << 16 | uint32_t(40 * y) << 8);
    _fhandleimage(image, 3, 2);
    return image;
}

TEST(ImageCommands, ScaleImageDoublesPixelsOrBlendsThemByTheFilter) {
    runWithGraphics([] {
        _ftformfilter(0);
        int32_t nearest = gradient();
        _fscaleimage(nearest, 2, 2);
        ASSERT_EQ(_fimagewidth(nearest), 20);
        ASSERT_EQ(_fimageheight(nearest), 10);
        EXPECT_EQ(_fimagexhandle(nearest), 6);
        EXPECT_EQ(_fimageyhandle(nearest), 4);
        std::vector<uint32_t> expected;
        for (int32_t j = 0; j < 10; ++j)
            for (int32_t i = 0; i < 20; ++i) expected.push_back(0xFF000000u | uint32_t(20 * (i / 2)) << 16 | uint32_t(40 * (j / 2)) << 8);
        EXPECT_EQ(framePixels(nearest), expected);

        _ftformfilter(1);
        int32_t blended = gradient();
        _fscaleimage(blended, 2, 2);
        // Pixel 2, 2 samples 0.75 of the way from source 0, 0 to 1, 1: red 15, green 30,
        // alpha 0 (the frames' format keeps no alpha, so it reads back opaque).
        EXPECT_EQ(pixel(blended, 2, 2) & 0xFFFFFFu, 0x0F1E00u);
        EXPECT_EQ(pixel(blended, 3, 3) & 0xFFFFFFu, 0x193200u);  // 0.25 of the way from 1, 1 to 2, 2
        // The edge blends towards the mask colour read outside the source.
        EXPECT_EQ(pixel(blended, 19, 9) & 0xFFFFFFu, uint32_t(0.75 * 0.75 * 180 + 0.5) << 16 | uint32_t(0.75 * 0.75 * 160 + 0.5) << 8);
        // LoadBuffer follows the filter: a nearest stretch copies pixels exactly.
        std::string file = tempFile("gradient.bmp");
        ASSERT_EQ(_fsaveimage(gradient(), S(file), 0), 1);
        int32_t target = _fcreateimage(20, 10, 1);
        _ftformfilter(0);
        EXPECT_EQ(_floadbuffer(_fimagebuffer(target, 0), S(file)), 1);
        EXPECT_EQ(framePixels(target), expected);
    });
}

TEST(ImageCommands, RotateImageByNinetyDegreesGivesTheExactFrame) {
    runWithGraphics([] {
        _ftformfilter(0);
        int32_t image = _fcreateimage(4, 2, 1);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x) fill(image, x, y, 1, 1, 0xFF000000u | uint32_t(16 * y + x + 1));
        _fmaskimage(image, 0, 0, 0x77);
        _frotateimage(image, 90);
        // In single precision cos 90 degrees is -4.37e-8, so the mapped corners reach just past
        // -2 in x and 0 in y: one column and one row more, of the mask colour read outside.
        ASSERT_EQ(_fimagewidth(image), 3);
        ASSERT_EQ(_fimageheight(image), 5);
        EXPECT_EQ(_fimagexhandle(image), 3);
        EXPECT_EQ(_fimageyhandle(image), 1);
        const uint32_t m = 0xFF000077u;
        const std::vector<uint32_t> expected = {
            m, m,           m,                                        //
            m, 0xFF000011u, 0xFF000001u,                              // source column 0: row 1, row 0
            m, 0xFF000012u, 0xFF000002u,                              //
            m, 0xFF000013u, 0xFF000003u,                              //
            m, 0xFF000014u, 0xFF000004u};
        EXPECT_EQ(framePixels(image), expected);
        // A singular matrix leaves the image as it was.
        _ftformimage(image, 1, 1, 1, 1);
        _fscaleimage(image, 0, 1);
        EXPECT_EQ(framePixels(image), expected);
        // A transform of the frame that is the current buffer selects the front buffer first.
        _fsetbuffer(_fimagebuffer(image, 0));
        _fresizeimage(image, 6, 10);
        EXPECT_EQ(_fgraphicsbuffer(), _ffrontbuffer());
        EXPECT_EQ(_fimagewidth(image), 6);
        EXPECT_EQ(_fimageheight(image), 10);
    });
}

TEST(ImageCommands, CollisionsTestBoxesThenMaskPixels) {
    runWithGraphics([] {
        int32_t a = _fcreateimage(10, 10, 1), b = _fcreateimage(10, 10, 1);
        fill(a, 0, 0, 10, 10, kRed);
        EXPECT_EQ(_fimagesoverlap(a, 0, 0, b, 10, 0), 0);
        EXPECT_EQ(_fimagesoverlap(a, 0, 0, b, 9, 0), 1);
        EXPECT_EQ(_frectsoverlap(0, 0, 10, 10, 9, 9, 1, 1), 1);
        EXPECT_EQ(_frectsoverlap(0, 0, 10, 10, 10, 0, 5, 5), 0);
        EXPECT_EQ(_frectsoverlap(2147483600, 0, 100, 10, -2147483600, 0, 100, 10), 0);
        // b is all mask colour but its right column: boxes overlap, pixels only from x 9.
        fill(b, 9, 0, 1, 10, kGreen);
        EXPECT_EQ(_fimagescollide(a, -5, 0, 0, b, 0, 0, 0), 0);
        EXPECT_EQ(_fimagescollide(a, 9, 5, 0, b, 0, 0, 0), 1);
        EXPECT_EQ(_fimagerectoverlap(b, 0, 0, 2, 2, 3, 3), 1);
        EXPECT_EQ(_fimagerectcollide(b, 0, 0, 0, 2, 2, 3, 3), 0);
        EXPECT_EQ(_fimagerectcollide(b, 0, 0, 0, 8, 2, 3, 3), 1);
        // Positions and sizes anywhere in the int32 range.
        EXPECT_EQ(_fimagescollide(a, INT32_MAX - 5, 0, 0, b, INT32_MAX - 5, 0, 0), 1);
        EXPECT_EQ(_fimagescollide(a, INT32_MIN, 0, 0, b, INT32_MAX, 0, 0), 0);
        EXPECT_EQ(_fimagerectcollide(b, 0, 0, 0, 0, 0, INT32_MAX, 10), 1);
        EXPECT_EQ(_fimagerectcollide(b, 0, 0, 0, 9, 0, -5, 5), 0);
        // A new mask colour does not change the masks already built ...
        _fmaskimage(b, 0, 255, 0);
        EXPECT_EQ(_fimagescollide(a, -5, 0, 0, b, 0, 0, 0), 0);
        // ... until the frame is drawn on: its black pixels, drawn again, are solid now.
        _fsetbuffer(_fimagebuffer(b, 0));
        _fcolor(0, 0, 0);
        _frect(0, 0, 9, 10, 1);
        EXPECT_EQ(_fimagescollide(a, -5, 0, 0, b, 0, 0, 0), 1);
        // Handles are applied.
        _fhandleimage(a, 10, 0);
        EXPECT_EQ(_fimagesoverlap(a, 10, 0, b, 10, 0), 0);
    });
}

}  // namespace
