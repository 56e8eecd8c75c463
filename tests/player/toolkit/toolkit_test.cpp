// The toolkit's rules through a Basic program that includes its files: lookup, labels in
// two languages, the closing rule, fades and pulses on the virtual clock, clipped text.
#include <gtest/gtest.h>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

std::string runCase(const std::string& command) {
    PlayerRig rig({640, 480, 24});
    if (!rig.ready()) return "no X server";
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_TOOLKIT_PROGRAMS "/toolkit_rules.tb", command},
              {"TARSK_VIRTUAL_CLOCK_MS=100", "TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH});
    ProcessResult result = rig.program().finish(120000);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

TEST(Toolkit, FindsGadgetsByLabelInAnyWindowOrInOne) {
    // search in any window, in one window, in a window that does not exist; find by handle,
    // handle 0, a window; after closing the second window its gadget and it are gone.
    EXPECT_EQ(runCase("lookup"), "1 1 0\n1 0 1\n0 1 0\n");
}

TEST(Toolkit, StoresLabelsInTheDefaultLanguage) {
    // "Uhr" and "Spielliste" of the current language are stored as "clock" and "playlist";
    // a text the language does not have is stored as given, in lower case.
    EXPECT_EQ(runCase("labels"), "clock 1 1\nuh\n");
}

TEST(Toolkit, ClosingTheLastOrdinaryWindowEndsTheProgram) {
    // Start button, credits, configuration, special and hidden windows do not count.
    EXPECT_EQ(runCase("closing"),
              "clock 0\nkestrova configuration window 0\ncredits window 0\nmessages 1\n");
}

TEST(Toolkit, FadesAndPulsesFollowTheClock) {
    // 100 ms per frame; from 1 to 0 over 400 ms after 200 ms: done at 600 ms.
    EXPECT_EQ(runCase("fade"), "100 1.0\n200 1.0\n300 0.75\n400 0.5\n500 0.25\n600 done 1\n");
    // A pulse from 0 to 0.8 restarts, holding 0.8 through its delay, then ramps from 0.
    EXPECT_EQ(runCase("pulse"),
              "100 0.0\n200 0.0\n300 0.2\n400 0.4\n500 0.6\n0 0.8\n100 0.8\n200 0.8\n300 0.2\n400 0.4\n500 0.6\n0 0.8\n");
}

TEST(Toolkit, ClipsTextAtTheFrameEdges) {
    // "quads minx maxx maxy inside" of each text mesh: cut at a 50-pixel frame's right edge;
    // started 17 pixels left of it, the characters starting left of 0 are left out; cut to
    // a 9-pixel frame's bottom; centred in a 60-pixel frame.
    EXPECT_EQ(runCase("clip " + binaryFolder()),
              "fonts 1\n"
              "WWWWWWWWWWWWWWWW: 4 0 50 19 1\n"
              "WWWWWWWWWWWWWWWW: 13 13 200 19 1\n"
              "Wg: 2 0 25 9 1\n"
              "centred: 7 7 60 19 1\n");
}

}  // namespace
}  // namespace tarsk::test
