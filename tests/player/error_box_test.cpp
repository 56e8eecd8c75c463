// A standalone program's runtime error under X: standard error tells why, also while the
// "Error!" box shows, and the program ends when the box is closed.
#include <gtest/gtest.h>

#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

TEST(ErrorBox, ShowsOnStandardErrorAndEnds) {
    PlayerRig rig({320, 240, 24});
    ASSERT_TRUE(rig.ready());
    std::string program = rig.home() + "runtime_error";
    ProcessResult built = runProcess({binaryFolder() + "tarsk", "build", TARSK_PLAYER_PROGRAMS "/runtime_error.tb", "-o", program},
                                     {"TARSK_CACHE=" TARSK_PLAYER_CACHE});
    ASSERT_EQ(built.status, 0) << built.err;
    rig.start({program});
    EXPECT_TRUE(waitFor("the error on standard error", [&] { return !rig.program().errorSoFar().empty(); }, 20000));
    EXPECT_EQ(rig.program().errorSoFar(), "Error!: stopped on purpose\n");
    ProcessResult result = rig.stop();
    EXPECT_LT(result.status, 128) << "the program did not end when its box was closed";
}

}  // namespace
}  // namespace tarsk::test
