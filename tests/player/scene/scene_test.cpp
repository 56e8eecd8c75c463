// The desktop scene's parts run by small Basic programs on the player's own sources: camera
// easing and framing, framing toolkit windows, the clock window, the sleeping-disk check.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarsk::test
