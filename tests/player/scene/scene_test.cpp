// The desktop scene's parts run by small Basic programs on the player's own sources: camera
// easing and framing, framing toolkit windows, the clock window, the sleeping-disk check.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

// Runs a program of programs/ on a 1280 x 800 rig and returns what it printed.
std::string runSceneProgram(const std::string& name, const std::string& argument = "") {
    PlayerRig rig({1280, 800, 24});
    EXPECT_TRUE(rig.ready());
    if (!rig.ready()) return "";
    std::vector<std::string> argv{binaryFolder() + "tarsk", "run", "--debug", TARSK_SCENE_PROGRAMS "/" + name};
    if (!argument.empty()) argv.push_back(argument);
    rig.start(argv,
              {"TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH});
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

// The mean of one colour channel (shift 16 red, 8 green, 0 blue) over a row.
int rowMean(const Screenshot& shot, int y, int shift) {
    int64_t sum = 0;
    for (int x = 0; x < shot.width; ++x) sum += (shot.at(x, y) >> shift) & 0xFF;
    return shot.width ? int(sum / shot.width) : 0;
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

// Pixels in the box that differ sharply from the pixel four to their right: the edges of
// drawn shapes, which the smooth background has none of.
int edgePixels(const Screenshot& shot, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            uint32_t a = shot.at(x, y), b = shot.at(x + 4, y);
            int d = 0;
            for (int shift = 0; shift <= 16; shift += 8) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
            n += d > 90;
        }
    return n;
}

Screenshot screenshotWhen(const std::function<bool(const Screenshot&)>& ready, int timeoutMillis) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    Screenshot shot = takeScreenshot();
    while (!ready(shot) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shot = takeScreenshot();
    }
    return shot;
}

TEST(SceneScreens, BackgroundLogoFlyInPointerAndQuit) {
    PlayerRig rig({1280, 800, 24});
    ASSERT_TRUE(rig.ready());
    // Long virtual frames keep the logo's four seconds short on a slow renderer.
    rig.start({binaryFolder() + "kestrova"}, {"TARSK_VIRTUAL_CLOCK_MS=50", "KESTROVA_HOSTS=www.kestrova.com=127.0.0.1:9"});
    rig.click(1200, 100);
    // The background: dark at the top, blue at the bottom where the desktop was.
    auto background = [](const Screenshot& shot) {
        return !shot.empty() && rowMean(shot, 795, 0) > rowMean(shot, 5, 0) + 60;
    };
    Screenshot shot = screenshotWhen(background, 180000);
    ASSERT_TRUE(background(shot)) << "no background after loading";
    EXPECT_LT(rowMean(shot, 5, 16) + rowMean(shot, 5, 8) + rowMean(shot, 5, 0), 3 * 60);
    EXPECT_GT(rowMean(shot, 795, 0), rowMean(shot, 795, 8));

    // The logo grows out of the distance at the centre, then is gone after its three
    // seconds; the edges of its ring and letter are counted.
    const int half = 300;
    int peak = 0, first = -1;
    Screenshot after = screenshotWhen([&](const Screenshot& s) {
        int n = edgePixels(s, 640 - half, 400 - half, 640 + half, 400 + half);
        if (first < 0) first = n;
        peak = std::max(peak, n);
        return peak > 1500 && n == 0;
    }, 180000);
    EXPECT_GT(peak, 1500) << "the logo never came near";
    EXPECT_GT(peak, 2 * first) << "the logo did not grow";
    EXPECT_EQ(edgePixels(after, 640 - half, 400 - half, 640 + half, 400 + half), 0) << "the logo stayed";

    // The pointer follows the mouse: a white face, its tip at the point.
    EXPECT_GT(brightPixels(after, 1200, 100, 1216, 122), 40);
    EXPECT_EQ(brightPixels(after, 300, 200, 316, 222), 0);
    rig.click(300, 200);
    Screenshot pointed = screenshotWhen([](const Screenshot& s) { return brightPixels(s, 300, 200, 316, 222) > 40; }, 30000);
    EXPECT_GT(brightPixels(pointed, 300, 200, 316, 222), 40);
    EXPECT_EQ(brightPixels(pointed, 280, 180, 299, 199), 0) << "drawn above or left of its tip";
    EXPECT_EQ(brightPixels(pointed, 1190, 90, 1230, 130), 0) << "still drawn at the old place";

    // Held long enough for a slow frame to sample it.
    rig.focus("Kestrova Player");
    rig.key("Escape", 3000);
    ProcessResult result = rig.program().finish(60000);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(rig.dataHome() + "Kestrova/kestrova.cfg"));
}

}  // namespace
}  // namespace tarsk::test
