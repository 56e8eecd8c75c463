// The player's start-up windows on screen, framed by the camera: the message window darkens
// the background behind it, its title-bar buttons show, the credits line holds its whole
// text beside the start button (a ring round its dust) and closes once its fade is over;
// the rest of the background is untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

constexpr int kWidth = 1280, kHeight = 800;

int channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

int changed(const Screenshot& shot, int left, int top, int right, int bottom) {
    return differencesFromBackground(shot, left, top, right, bottom, kHeight);
}

// Pixels of [left, right) x [top, bottom) bluer than a tenth below the background, yet not
// black: the background seen through a translucent window.
int darkenedPixels(const Screenshot& shot, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            uint32_t seen = shot.at(x, y);
            bool lit = channel(seen, 16) > 8 || channel(seen, 8) > 8 || channel(seen, 0) > 8;
            if (channel(seen, 0) < backgroundBlueAt(y, kHeight) * 9 / 10 && lit) ++count;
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

// Pixels light in every channel (above 150): the grey of the credits line's text.
int greyTextPixels(const Screenshot& shot, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += channel(shot.at(x, y), 16) > 150 && channel(shot.at(x, y), 8) > 150 && channel(shot.at(x, y), 0) > 150;
    return count;
}

// Start-up frames the message window (800 x 50, bottom right) and the clock (200 x 62, top
// right): together they span 800 x 800 pixels, so the camera moves 240 pixels right. The
// credits line and the start button follow the camera.
constexpr int kFramedShift = 240;
constexpr int kWindowLeft = kWidth - 800 - kFramedShift, kWindowTop = kHeight - 50;
constexpr int kClockLeft = kWidth - 200 - kFramedShift;
constexpr int kCloseLeft = kWindowLeft + 800 - 20 - 16, kMinimiseLeft = kCloseLeft - 16;

// The camera control window (128 x 128, with its side walls) in the top-right corner.
constexpr int kCameraControlLeft = kWidth - 160, kCameraControlBottom = 150;

// Nothing right of the clock but the camera control window.
bool rightOfClockUntouched(const Screenshot& shot) {
    return changed(shot, kClockLeft + 205, 0, kCameraControlLeft, 240) == 0 &&
           changed(shot, kCameraControlLeft, kCameraControlBottom, kWidth, 240) == 0;
}

bool closeButtonShown(const Screenshot& shot) {
    return pixelsLike(shot, kCloseLeft, kWindowTop + 4, kCloseLeft + 16, kWindowTop + 20, 0b100) > 20;
}

// Waits until the view is framed (the close button at its place, nothing right of the
// clock but the camera control window) and the logo has gone; timeoutMillis bounds the wait.
Screenshot framedScreenshot(int timeoutMillis) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMillis(timeoutMillis));
    Screenshot shot;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        shot = takeScreenshot();
        if (!shot.empty() && closeButtonShown(shot) && rightOfClockUntouched(shot) &&
            changed(shot, 440, 200, 840, 600) == 0)
            break;
    } while (std::chrono::steady_clock::now() < deadline);
    return shot;
}

// The mouse's pointer is drawn where the mouse is: out of the regions looked at.
void pointerAside(const PlayerRig& rig) { rig.click(100, 400); }

TEST(StartupWindows, MessageWindowButtonsCreditsAndStartButton) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    hideClouds(rig.dataHome());
    // 16 ms per frame: the camera has framed the windows long before the credits line's ten
    // seconds are over.
    rig.start({binaryFolder() + "kestrova"}, {"TARSK_VIRTUAL_CLOCK_MS=16"});
    pointerAside(rig);
    Screenshot shot = framedScreenshot(300000);
    keepScreenshot(shot, "startup");
    ASSERT_TRUE(closeButtonShown(shot));
    EXPECT_GT(pixelsLike(shot, kMinimiseLeft, kWindowTop + 4, kMinimiseLeft + 16, kWindowTop + 20, 0b001), 20);
    EXPECT_GT(pixelsLike(shot, kCloseLeft, kWindowTop + 4, kCloseLeft + 16, kWindowTop + 20, 0b111), 4) << "the close cross";
    // Inside, below the title line and right of the credits line: the background darkened,
    // not hidden.
    const int insideLeft = 560, insideRight = kWindowLeft + 760;
    EXPECT_EQ(darkenedPixels(shot, insideLeft, kWindowTop + 28, insideRight, kHeight - 8),
              (insideRight - insideLeft) * (50 - 28 - 8));
    // Away from the windows the background is shown.
    EXPECT_EQ(changed(shot, 0, 0, kClockLeft - 30, 240), 0);
    EXPECT_TRUE(rightOfClockUntouched(shot));
    EXPECT_EQ(changed(shot, 0, 560, kWidth, 700), 0);
    // The whole credits text, its end over the message window (whose body is dark there);
    // the start button a ring round its dust, not a white disc.
    EXPECT_GT(changed(shot, 100, kHeight - 20, kWindowLeft, kHeight), 100);
    EXPECT_GT(greyTextPixels(shot, 100, kHeight - 20, 400, kHeight - 4), 100);
    EXPECT_GT(greyTextPixels(shot, 410, kHeight - 20, kWindowLeft + 700, kHeight - 4), 30) << "the credits cut";
    EXPECT_LT(pixelsLike(shot, 8, kHeight - 56, 56, kHeight - 8, 0b111), 400) << "a white disc";
    ProcessResult result = rig.stop();
    EXPECT_LT(result.status, 128) << result.err;
}

TEST(StartupWindows, CreditsCloseAfterTheirFade) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    hideClouds(rig.dataHome());
    // 200 ms per frame: ten seconds and a two-second fade pass in 60 frames.
    rig.start({binaryFolder() + "kestrova"}, {"TARSK_VIRTUAL_CLOCK_MS=200"});
    pointerAside(rig);
    Screenshot shot = framedScreenshot(300000);
    auto creditsGone = [&](const Screenshot& s) { return changed(s, 100, kHeight - 20, kWindowLeft, kHeight) == 0; };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMillis(180000));
    while (!creditsGone(shot) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        shot = takeScreenshot();
    }
    keepScreenshot(shot, "credits_closed");
    EXPECT_TRUE(closeButtonShown(shot));
    EXPECT_TRUE(creditsGone(shot));
    ProcessResult result = rig.stop();
    EXPECT_LT(result.status, 128) << result.err;
}

}  // namespace
}  // namespace tarsk::test
