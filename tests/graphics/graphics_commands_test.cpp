// The driver, mode and gamma commands run as a program without a window.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/graphics/display/graphics_host.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/host/gx_host.h"
#include "runtime/host/registry.h"
#include "runtime/host/runtime_error.h"
#include "runtime/host/runtime_interface.h"
#include "runtime/language/strings.h"
#include "tarsk_commands.h"
#include "tests/support/command_calls.h"
#include "tests/support/program_frame.h"

using namespace tarsk;

namespace {

// Runs the body as a program with the basic and graphics modules; returns its error text.
std::string runWithGraphics(std::function<void()> test, bool debug = true) {
    return test::runAsProgram(test, {.modules = {"basic", "graphics"}, .debugChecks = debug});
}

using test::errorOf;

GraphicsState& state() { return graphicsState(); }

// Before any Graphics call the start-up display is windowed, so drawing goes straight to the front
// canvas rather than a back buffer.
TEST(GraphicsCommands, StartUpDisplayIsAFourHundredByThreeHundredWindow) {
    runWithGraphics([] {
        EXPECT_EQ(_fgraphicswidth(), 400);
        EXPECT_EQ(_fgraphicsheight(), 300);
        EXPECT_EQ(_fgraphicsdepth(), 32);
        EXPECT_EQ(currentHost()->displayKind, kWindowed);
        EXPECT_EQ(state().buffer, state().display->frontCanvas());
        EXPECT_EQ(_fgammared(200), 200.0f);  // no gamma control: the identity
        EXPECT_GT(_ftotalvidmem(), 0);
        // Available memory is strictly below total, so with the start-up display open some video
        // memory is reported as used.
        EXPECT_LT(_favailvidmem(), _ftotalvidmem());
        // The scanline stays within the rows of the 300-high display, 0 through 299.
        EXPECT_GE(_fscanline(), 0);
        EXPECT_LT(_fscanline(), 300);
    });
}

// Mode 4 for Graphics and mode 9 for Graphics3D are rejected before the current display is
// touched, so the display pointer, buffer and width keep their start-up values.
TEST(GraphicsCommands, IllegalModeChangesNothing) {
    runWithGraphics([] {
        gxDisplay* before = state().display;
        gxCanvas* buffer = state().buffer;
        EXPECT_EQ(errorOf([] { _fgraphics(640, 480, 0, 4); }), "Illegal Graphics mode");
        EXPECT_EQ(errorOf([] { _fgraphics3d(640, 480, 0, 9); }), "Illegal Graphics3D mode");
        EXPECT_EQ(state().display, before);
        EXPECT_EQ(state().buffer, buffer);
        EXPECT_EQ(_fgraphicswidth(), 400);
    });
}

// As the asserts show, mode 1 is full screen, 2 windowed and 3 a scaled window, and only the
// scaled window draws into the back canvas.
TEST(GraphicsCommands, ModesBufferAndDepthByKind) {
    runWithGraphics([] {
        _fsetgfxdriver(1);
        _fgraphics(640, 480, 16, 2);  // windowed: the depth is not used
        EXPECT_EQ(_fgraphicsdepth(), 32);
        EXPECT_EQ(currentHost()->displayKind, kWindowed);
        EXPECT_EQ(state().buffer, state().display->frontCanvas());
        _fgraphics3d(640, 480, 0, 3);
        EXPECT_EQ(currentHost()->displayKind, kScaledWindow);
        EXPECT_EQ(state().buffer, state().display->backCanvas());
        _fgraphics(640, 480, 0, 1);  // full screen, depth 0 without 3D: 16 bits
        EXPECT_EQ(currentHost()->displayKind, kFullScreen);
        EXPECT_EQ(_fgraphicsdepth(), 16);
        EXPECT_TRUE(currentHost()->suspendWhileInactive);
        _fgraphics3d(640, 480, 0, 1);
        EXPECT_EQ(_fgraphicsdepth(), 32);
        _fgraphics(800, 600, 24, 1);
        EXPECT_EQ(_fgraphicsdepth(), 24);
        // EndGraphics returns to the 400 by 300 start-up window and clears suspendWhileInactive,
        // which the full-screen modes set.
        _fendgraphics();
        EXPECT_EQ(_fgraphicswidth(), 400);
        EXPECT_EQ(currentHost()->displayKind, kWindowed);
        EXPECT_FALSE(currentHost()->suspendWhileInactive);
        // A mode the driver does not list: the old display is gone, and the error says so
        // (the program ends at its next event pump).
        EXPECT_EQ(errorOf([] { _fgraphics(12345, 480, 16, 1); }), "Unable to set graphics mode");
        // The failed mode leaves no display at all, so even a width query raises an error instead
        // of reading a stale size.
        EXPECT_EQ(state().display, nullptr);
        EXPECT_EQ(errorOf([] { _fgraphicswidth(); }), "No graphics mode is open");
    });
}

// The window's two canvases are separate objects over the same pixels: a poke to the back reads
// back through the front, but only writes made through the front set frontChanged, and paint
// clears it.
TEST(GraphicsCommands, WindowBuffersShareThePixelsButOnlyTheFrontAsksForARepaint) {
    runWithGraphics([] {
        gxDisplay* display = state().display;
        gxCanvas* front = display->frontCanvas();
        gxCanvas* back = display->backCanvas();
        ASSERT_NE(front, back);
        _fflip(0);
        EXPECT_FALSE(display->frontChanged());
        back->pokePixel(3, 4, 0xFF112233);
        EXPECT_EQ(front->peekPixel(3, 4), 0xFF112233u);
        EXPECT_FALSE(display->frontChanged());
        front->pokePixel(5, 5, 0xFF445566);
        EXPECT_TRUE(display->frontChanged());
        display->paint();
        EXPECT_FALSE(display->frontChanged());
        back->pokePixel(0, 0, 0xFFFFFFFF);
        _fflip(0);  // hands the back buffer's count to the front and presents
        EXPECT_FALSE(display->frontChanged());
        // Flip copies the back canvas's modification count to the front, so both report the same
        // count afterwards.
        EXPECT_EQ(front->modificationCount(), back->modificationCount());
    });
}

// In full screen the two canvases hold separate pages: a back pixel stays invisible on the front
// until Flip swaps them, and the old black front becomes the back.
TEST(GraphicsCommands, FullScreenFlipExchangesThePages) {
    runWithGraphics([] {
        _fgraphics(640, 480, 32, 1);
        gxDisplay* display = state().display;
        display->backCanvas()->pokePixel(1, 1, 0xFF00FF00);
        EXPECT_EQ(display->frontCanvas()->peekPixel(1, 1), 0xFF000000u);
        _fflip(1);
        EXPECT_EQ(display->frontCanvas()->peekPixel(1, 1), 0xFF00FF00u);
        EXPECT_EQ(display->backCanvas()->peekPixel(1, 1), 0xFF000000u);
    });
}

// Driver indices run from 1, so both 0 and count plus 1 are rejected with the same message.
TEST(GraphicsCommands, DriverAndModeQueries) {
    runWithGraphics([] {
        ASSERT_GE(_fcountgfxdrivers(), 1);
        EXPECT_FALSE(stringTake(_fgfxdrivername(1)).empty());
        EXPECT_EQ(_fgfxdriver3d(1), 1);
        EXPECT_EQ(_fwindowed3d(), 1);
        EXPECT_EQ(errorOf([] { _fgfxdrivername(0); }), "Illegal graphics driver index");
        EXPECT_EQ(errorOf([] { _fsetgfxdriver(_fcountgfxdrivers() + 1); }), "Illegal graphics driver index");
        EXPECT_EQ(errorOf([] { _fgfxmodewidth(1); }), "Illegal graphics mode index");  // no list yet
        // CountGfxModes builds the mode list that the index queries read; its entries are numbered
        // 1 through count.
        int32_t count = _fcountgfxmodes();
        ASSERT_GT(count, 0);
        EXPECT_EQ(errorOf([count] { _fgfxmodewidth(count + 1); }), "Illegal graphics mode index");
        bool found640 = false;
        for (int32_t i = 1; i <= count; ++i) {
            if (_fgfxmodewidth(i) == 640 && _fgfxmodeheight(i) == 480 && _fgfxmodedepth(i) == 24) found640 = true;
        }
        EXPECT_TRUE(found640);
        // 640 by 480 exists at 24 bits but not at 8, so the depth is part of the match.
        EXPECT_EQ(_fgfxmodeexists(640, 480, 24), 1);
        EXPECT_EQ(_fgfxmodeexists(640, 480, 8), 0);
        EXPECT_EQ(_fgfxmode3dexists(640, 480, 16), 1);
        EXPECT_EQ(_fcountgfxmodes3d(), count);  // every depth renders 3D
        EXPECT_EQ(_fgfxmode3d(1), 1);
        // SetGfxDriver empties the mode list, so mode index 1 is illegal again until the modes are
        // counted once more.
        _fsetgfxdriver(1);
        EXPECT_EQ(errorOf([] { _fgfxmodeheight(1); }), "Illegal graphics mode index");  // the list was emptied
    });
}

TEST(GraphicsCommands, GammaRampsKeepTheLowSixteenBits) {
    runWithGraphics([] {
        // Index 10 gets red 300, above the 0 to 255 range, green 0 and blue 255, so one channel
        // overflows and the other two sit at the ends of the range.
        _fsetgamma(10, 10, 10, 300.0f, 0.0f, 255.0f);
        // 300 * 257 = 77100, whose low 16 bits are 11564.
        EXPECT_FLOAT_EQ(_fgammared(10), 11564.0f / 257.0f);
        EXPECT_FLOAT_EQ(_fgammagreen(10), 0.0f);
        EXPECT_FLOAT_EQ(_fgammablue(10), 255.0f);
        EXPECT_FLOAT_EQ(_fgammared(266), 11564.0f / 257.0f);  // the index wraps at 256
        _fupdategamma(0);
    });
}

// HidePointer and ShowPointer change only the host's visibility flag, which is read back directly.
TEST(GraphicsCommands, PointerCommandsSetTheHostFlag) {
    runWithGraphics([] {
        _fhidepointer();
        EXPECT_FALSE(currentHost()->pointerVisible());
        _fshowpointer();
        EXPECT_TRUE(currentHost()->pointerVisible());
    });
}

}  // namespace
