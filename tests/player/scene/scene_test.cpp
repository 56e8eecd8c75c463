// The desktop scene's parts run by small Basic programs on the player's own sources: camera
// easing and framing, framing toolkit windows, the clock window, the sleeping-disk check,
// the clouds' fading, the dust ball and the background's layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

// Runs a program of programs/ on a 1280 x 800 rig and returns what it printed.
// `environment` adds variables ("NAME=value").
std::string runSceneProgram(const std::string& name, const std::string& argument = "",
                            std::vector<std::string> environment = {}) {
    PlayerRig rig({1280, 800, 24});
    EXPECT_TRUE(rig.ready());
    if (!rig.ready()) return "";
    std::vector<std::string> argv{binaryFolder() + "tarsk", "run", "--debug", TARSK_SCENE_PROGRAMS "/" + name};
    environment.push_back("TARSK_CACHE=" TARSK_PLAYER_CACHE);
    environment.push_back("tarskpath=" TARSK_PLAYER_TARSKPATH);
    if (!argument.empty()) argv.push_back(argument);
    rig.start(argv, environment);
    ProcessResult result = rig.program().finish(120000);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

TEST(SceneCamera, EasesTurnsAndMovesAndFramesWindows) {
    // Screen boxes are left right top bottom on the 1280 x 800 view: one window fills it
    // with its larger side (a tall one by its height), turned windows are faced.
    EXPECT_EQ(runSceneProgram("camera.tb"),
              "equal turn: turning 0, rotation 10 20 0\n"
              "turn: turning 0, rotation -30 90 45, frames 1\n"
              "slow frames turn: turning 0, rotation 0 0 0\n"
              "move: returning 0, frames 1\n"
              "frame 400x200: 0 1280 80 720\n"
              "frame 200x600: 507 773 0 800\n"
              "frame 300x300: 240 1040 0 800\n"
              "two windows: 0 256 336 464 / 768 1280 336 464\n");
}

TEST(SceneWindows, FramesTheChosenWindowsKeepsOneClockAndShowsTheIndicator) {
    // The start button and an unshown window are left out; the overview frames only the
    // configuration window (1024 x 1000, so by its height).
    EXPECT_EQ(runSceneProgram("windows.tb", binaryFolder()),
              "ordinary: 0 1280 80 720\n"
              "overview: target z -50000\n"
              "overview framing: 230 1050 0 800\n"
              "back: overview 0, to where it was 1\n"
              "gadget's window: 240 1040 0 800\n"
              "modal: target 1 2 3\n"
              "clock at 1080 0, 200x62, time 1, date 1\n"
              "clocks after opening twice: 1\n"
              "stale time replaced: 1\n"
              "indicator shown: hidden 0, shown 1\n"
              "indicator hidden: hidden 1\n");
}

TEST(SceneClock, TheTimeOfDayFollowsTheVirtualClock) {
    EXPECT_EQ(runSceneProgram("clock_time.tb", "", {"TARSK_VIRTUAL_CLOCK_MS=1000"}), "seconds later: 60\n");
}

TEST(SceneDiskIndicator, DriveCNeverShowsItAMissingDriveDoes) {
    EXPECT_EQ(runSceneProgram("spindown.tb"),
              "c: asleep 0, indicator 0, asked 0\n"
              "c: asleep 0, indicator 0, asked 0\n"
              "c: asleep 0, indicator 0, asked 0\n"
              "share: asleep 1\n"
              "q: before its result: asleep 1, asked 1\n"
              "q: asleep 1, indicator 1\n"
              "c: afterwards asleep 0, indicator 1\n");
}

TEST(SceneClouds, SlowFramesShedCloudGroupsFastOnesBringThemBack) {
    // Below 20 frames per second the shown groups fall to those that fit the frame rate; at
    // 20 and above one more may come back per 10 s, at 30 and above per 0.5 s; hidden clouds
    // are left as they are. The dust ball's greys walk by one within 0..255 and its drift
    // steps stay within 0.01.
    EXPECT_EQ(runSceneProgram("clouds.tb", binaryFolder()),
              "textures 8, groups 25, sprites 500, shown 0\n"
              "at 60 fps: + 25\n"
              "at 15 fps: - 18\n"
              "at 20 fps for 4.8 s: = 18\n"
              "at 20 fps for 11.2 s more: + 19\n"
              "hidden at 5 fps: = 19\n"
              "at 10 fps: - 4\n"
              "at 25 fps: = 4\n"
              "at 60 fps: + 14\n"
              "without clouds: checked\n"
              "dust: specks 500, gadget kind 12 at 32.0 32.0\n"
              "dust after 2000 frames: levels walk by one within 0..255 1, steps within 0.01 1\n");
}

TEST(SceneBackground, VertexColouredLayersDrawTheTexturedGradientsPicture) {
    // The three layers (two of them turned) against the same layers textured with a 1 x 800
    // gradient: no channel of any pixel more than one level apart, and the layers drawn.
    EXPECT_EQ(runSceneProgram("background.tb"),
              "background: largest difference 1, channels off by more than one 0\n"
              "bottom centre 362471\n");
}

Screenshot screenshotWhen(const std::function<bool(const Screenshot&)>& ready, int timeoutMillis) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMillis(timeoutMillis));
    Screenshot shot = takeScreenshot();
    while (!ready(shot) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shot = takeScreenshot();
    }
    return shot;
}

constexpr int kWidth = 1280, kHeight = 800;
// Framing the message window (800 x 50, bottom right) and the clock (200 x 62, top right)
// moves the camera 240 pixels right: together they span 800 x 800 pixels.
constexpr int kFramedShift = 240;

int changed(const Screenshot& s, int left, int top, int right, int bottom) {
    return differencesFromBackground(s, left, top, right, bottom, kHeight);
}

// Pixels in the box whose every channel passes `level` (white and near-white).
int brightPixels(const Screenshot& shot, int left, int top, int right, int bottom, int level = 200) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            uint32_t c = shot.at(x, y);
            n += ((c >> 16) & 0xFF) > uint32_t(level) && ((c >> 8) & 0xFF) > uint32_t(level) && (c & 0xFF) > uint32_t(level);
        }
    return n;
}

// A screenshot once the box has stopped changing between shots a second apart, or the
// last one after timeoutMillis (not scaled: a settling time, not an event's limit).
Screenshot steadyScreenshot(int left, int top, int right, int bottom, int timeoutMillis) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    Screenshot shot = takeScreenshot();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        Screenshot next = takeScreenshot();
        bool same = true;
        for (int y = top; y < bottom && same; ++y)
            for (int x = left; x < right && same; ++x) same = shot.at(x, y) == next.at(x, y);
        shot = next;
        if (same) break;
    }
    return shot;
}

TEST(SceneScreens, LogoFlyInFramedWindowsPointerAndQuit) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    hideClouds(rig.dataHome());
    // Long virtual frames keep the logo's four seconds short on a slow renderer.
    rig.start({binaryFolder() + "kestrova"}, {"TARSK_VIRTUAL_CLOCK_MS=50", "KESTROVA_HOSTS=www.kestrova.com=127.0.0.1:9"});
    // The pointer away from the camera control window in the top-right corner.
    rig.click(1230, 300);
    // The loading bar comes and goes.
    auto barShown = [](const Screenshot& s) { return brightPixels(s, 442, 630, 838, 634, 250) > 100; };
    ASSERT_TRUE(barShown(screenshotWhen(barShown, 180000))) << "no loading bar";
    ASSERT_FALSE(barShown(screenshotWhen([&](const Screenshot& s) { return !barShown(s); }, 180000)));

    // The logo grows out of the distance at the centre, then is gone after its three
    // seconds: it covers the background in strips above and below the middle.
    auto logoPixels = [&](const Screenshot& s) { return changed(s, 540, 190, 740, 245) + changed(s, 540, 555, 740, 610); };
    int peak = 0;
    Screenshot after = screenshotWhen([&](const Screenshot& s) {
        int n = logoPixels(s);
        peak = std::max(peak, n);
        return peak > 2000 && n == 0;
    }, 180000);
    EXPECT_GT(peak, 2000) << "the logo never came near";
    EXPECT_EQ(logoPixels(after), 0) << "the logo stayed";

    // The framed windows: the clock shows the time in the top right, 240 pixels left of
    // its corner; the background all round but for the camera control window (128 x 128,
    // with its side walls) in the corner.
    const int clockLeft = kWidth - 200 - kFramedShift, controlLeft = kWidth - 160, controlBottom = 150;
    auto framed = [&](const Screenshot& s) {
        return changed(s, clockLeft + 205, 0, controlLeft, 240) + changed(s, controlLeft, controlBottom, 1190, 240) == 0;
    };
    screenshotWhen(framed, 120000);
    after = steadyScreenshot(clockLeft - 40, 0, clockLeft + 240, 80, 60000);
    keepScreenshot(after, "scene_framed");
    EXPECT_TRUE(framed(after));
    EXPECT_GT(changed(after, clockLeft, 0, clockLeft + 200, 62), 2000);
    EXPECT_EQ(changed(after, 0, 80, controlLeft, 700) + changed(after, controlLeft, controlBottom, 1180, 700), 0);

    // The pointer follows the mouse, its tip at the point.
    EXPECT_GT(changed(after, 1230, 300, 1246, 322), 60);
    EXPECT_EQ(changed(after, 300, 200, 316, 222), 0);
    rig.click(300, 200);
    auto pointed = [&](const Screenshot& s) { return changed(s, 300, 200, 316, 222) > 60; };
    Screenshot shot = screenshotWhen(pointed, 30000);
    EXPECT_TRUE(pointed(shot));
    EXPECT_EQ(changed(shot, 280, 180, 298, 198), 0) << "drawn above or left of its tip";
    EXPECT_EQ(changed(shot, 1230, 300, 1246, 322), 0) << "still drawn at the old place";

    // The start button stays in the bottom-left corner, its dust ball round it.
    EXPECT_GT(changed(shot, 0, 736, 64, 780), 500);

    // Held long enough for a slow frame to sample it.
    rig.focus("Kestrova Player");
    rig.key("Escape", 3000);
    ProcessResult result = rig.program().finish(60000);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(rig.dataHome() + "Kestrova/kestrova.cfg"));
}

}  // namespace
}  // namespace tarsk::test
