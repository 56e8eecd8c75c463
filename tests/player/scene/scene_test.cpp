// The desktop scene's parts run by small Basic programs on the player's own sources: camera
// easing and framing, the sleeping-disk check.
#include <gtest/gtest.h>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

// Runs a program of programs/ on a 1280 x 800 rig and returns what it printed.
std::string runSceneProgram(const std::string& name) {
    PlayerRig rig({1280, 800, 24});
    EXPECT_TRUE(rig.ready());
    if (!rig.ready()) return "";
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_SCENE_PROGRAMS "/" + name},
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
