// Running a Basic test program of the player's sources: `tarsk run --debug PROGRAM COMMAND
// BINARY_FOLDER` on a 640 x 480 rig, on the virtual clock (16 ms a frame) with the player's
// compile cache and declarations. Included by suites that define TARSK_PLAYER_CACHE and
// TARSK_PLAYER_TARSKPATH.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/player_rig.h"

namespace tarsk::test {

inline std::vector<std::string> programEnvironment() {
    return {"TARSK_VIRTUAL_CLOCK_MS=16", "TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH};
}

// What the program printed; its exit status is expected to be 0.
inline std::string runRulesProgram(const std::string& program, const std::string& command) {
    PlayerRig rig({640, 480, 24});
    EXPECT_TRUE(rig.ready());
    if (!rig.ready()) return "";
    rig.start({binaryFolder() + "tarsk", "run", "--debug", program, command, binaryFolder()}, programEnvironment());
    ProcessResult result = rig.program().finish(120000);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

}  // namespace tarsk::test
