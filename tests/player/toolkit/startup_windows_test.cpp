// The player's start-up windows on screen: the message window darkens the desktop picture
// behind it, its title-bar buttons show, the credits line is cut at its window's edge and
// closes once its fade is over; the rest of the desktop picture is untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

constexpr int kWidth = 1280, kHeight = 800;

int channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

// Pixels of [left, right) x [top, bottom) other than the desktop picture as the player shows
// it: the camera's fog (100 to 10000 units) dims the picture at its depth by about 6 %.
int differencesFromDesktop(const Screenshot& shot, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            uint32_t seen = shot.at(x, y), root = rootPatternAt(x, y, kWidth, kHeight);
            for (int shift : {16, 8, 0})
                if (channel(seen, shift) > channel(root, shift) || channel(seen, shift) < channel(root, shift) * 9 / 10) {
                    ++count;
                    break;
                }
        }
    return count;
}

// Pixels of [left, right) x [top, bottom) that are darker than the desktop picture in every
// channel, yet not black: the picture seen through a translucent window.
int darkenedPixels(const Screenshot& shot, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            uint32_t seen = shot.at(x, y), root = rootPatternAt(x, y, kWidth, kHeight);
            bool darker = true, lit = false;
            for (int shift : {16, 8, 0}) {
                if (channel(root, shift) > 40 && channel(seen, shift) >= channel(root, shift) * 9 / 10) darker = false;
                if (channel(seen, shift) > 8) lit = true;
            }
            if (darker && lit) ++count;
        }
    return count;
}

// Pixels whose red, green and blue are each above 200 (1) or below 40 (0); `colour` is
// 0xRGB in those bits.
int pixelsLike(const Screenshot& shot, int left, int top, int right, int bottom, int colour) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            bool match = true;
            for (int bit = 0; bit < 3; ++bit) {
                int value = channel(shot.at(x, y), 16 - 8 * bit);
                match = match && (colour >> (2 - bit) & 1 ? value > 200 : value < 40);
            }
            if (match) ++count;
        }
    return count;
}

// The message window's title bar, 50 pixels high at the bottom right.
constexpr int kWindowLeft = kWidth - 800, kWindowTop = kHeight - 50;
constexpr int kCloseLeft = kWidth - 20 - 16, kMinimiseLeft = kCloseLeft - 16;

bool closeButtonShown(const Screenshot& shot) {
    return pixelsLike(shot, kCloseLeft, kWindowTop + 4, kCloseLeft + 16, kWindowTop + 20, 0b100) > 20;
}

void waitABit() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }

TEST(StartupWindows, MessageWindowButtonsAndClippedCredits) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    // 1 ms per frame: the credits line stays for thousands of frames.
    rig.start({binaryFolder() + "kestrova"}, {"TARSK_VIRTUAL_CLOCK_MS=1"});
    Screenshot shot = awaitScreenshot(closeButtonShown, waitABit);
    keepScreenshot(shot, "startup");
    ASSERT_TRUE(closeButtonShown(shot));
    EXPECT_GT(pixelsLike(shot, kMinimiseLeft, kWindowTop + 4, kMinimiseLeft + 16, kWindowTop + 20, 0b001), 20);
    EXPECT_GT(pixelsLike(shot, kCloseLeft, kWindowTop + 4, kCloseLeft + 16, kWindowTop + 20, 0b111), 4) << "the close cross";
    // Inside, below the title line, over the cyan and white bands: the desktop picture
    // darkened, not hidden.
    const int insideRight = kWidth * 5 / 8 - 10;
    EXPECT_EQ(darkenedPixels(shot, kWindowLeft + 40, kWindowTop + 28, insideRight, kHeight - 8),
              (insideRight - kWindowLeft - 40) * (50 - 28 - 8));
    // Away from the windows the desktop picture is shown (the middle holds whatever covered
    // the desktop when it was grabbed).
    EXPECT_EQ(differencesFromDesktop(shot, 0, 0, kWidth - 250, 240), 0);  // the clock is top right
    EXPECT_EQ(differencesFromDesktop(shot, kWidth - 250, 80, kWidth, 240), 0);
    EXPECT_EQ(differencesFromDesktop(shot, 0, 560, kWidth, 700), 0);
    // The credits text is longer than its 400-pixel window: text up to 400, none after.
    EXPECT_GT(differencesFromDesktop(shot, 100, kHeight - 20, 400, kHeight), 100);
    // (its slab's side wall shows a few pixels right of it).
    EXPECT_EQ(differencesFromDesktop(shot, 410, kHeight - 20, kWindowLeft - 10, kHeight), 0);
    ProcessResult result = rig.stop();
    EXPECT_LT(result.status, 128) << result.err;
}

TEST(StartupWindows, CreditsCloseAfterTheirFade) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    // 200 ms per frame: ten seconds and a two-second fade pass in 60 frames.
    rig.start({binaryFolder() + "kestrova"}, {"TARSK_VIRTUAL_CLOCK_MS=200"});
    Screenshot shot = awaitScreenshot(
        [&](const Screenshot& s) { return closeButtonShown(s) && differencesFromDesktop(s, 100, kHeight - 20, 400, kHeight) == 0; },
        waitABit);
    keepScreenshot(shot, "credits_closed");
    EXPECT_TRUE(closeButtonShown(shot));
    EXPECT_EQ(differencesFromDesktop(shot, 100, kHeight - 20, 400, kHeight), 0);
    ProcessResult result = rig.stop();
    EXPECT_LT(result.status, 128) << result.err;
}

}  // namespace
}  // namespace tarsk::test
