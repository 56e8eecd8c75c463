// The virtual clock: MilliSecs, Delay and timers follow the frames exactly.
#include <gtest/gtest.h>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

TEST(VirtualClock, AdvancesByTheFrameTimeAndByEveryWait) {
    PlayerRig rig({320, 240, 24});
    ASSERT_TRUE(rig.ready());
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_PLAYER_PROGRAMS "/virtual_clock.tb"},
              {"TARSK_VIRTUAL_CLOCK_MS=16", "TARSK_CACHE=" TARSK_PLAYER_CACHE});
    ProcessResult result = rig.program().finish(60000);
    EXPECT_EQ(result.status, 0) << result.err;
    // Ten frames, a Delay of 100, then a 50 Hz timer (20 ms): the first wait passes to its
    // first tick, a wait after a frame to the next tick, a wait after three frames finds two.
    EXPECT_EQ(result.out,
              "16\n32\n48\n64\n80\n96\n112\n128\n144\n160\n260\n"
              "1 280\n1 300\n2 348\n");
}

}  // namespace
}  // namespace tarsk::test
