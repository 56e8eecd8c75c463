// List gadgets through Basic programs on the player's sources: the store, scrolling that
// keeps row meshes, the slider, row clicks and icons.
#include <gtest/gtest.h>

#include <string>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

std::vector<std::string> programEnvironment() {
    return {"TARSK_VIRTUAL_CLOCK_MS=16", "TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH};
}

std::string runRules(const std::string& command) {
    PlayerRig rig({640, 480, 24});
    EXPECT_TRUE(rig.ready());
    if (!rig.ready()) return "";
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_LIST_PROGRAMS "/list_rules.tb", command, binaryFolder()},
              programEnvironment());
    ProcessResult result = rig.program().finish(120000);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

// Rows are logged as "first row's text-last row's text filled/empty": filled rows have a
// text mesh and a pick quad registered for them, empty ones neither.
TEST(Lists, ShortListLeavesRowsEmptyAndHidesTheThumb) {
    EXPECT_EQ(runRules("short"), "rows 10, 1- 3/7\nthumb hidden 1\n");
}

TEST(Lists, EndKeyWheelAndPagingStopAtTheLastEntryOneRowUp) {
    EXPECT_EQ(runRules("end"),
              "end: 91-100 10/0\n"
              "wheel: 92- 9/1\n"
              "wheel: 92- 9/1\n"
              "wheel: 92- 9/1\n"
              "page up: 87-96 10/0\n"
              "home: 1-10 10/0\n");
}

TEST(Lists, OneRowScrollBuildsOneRowAndMovesTheOthers) {
    // 100 entries, the last row cut by the frame: each one-row scroll keeps nine meshes,
    // builds one, and every row spans its slot (the cut one fitted to the frame). -3 from
    // the second entry stops at the first.
    EXPECT_EQ(runRules("scroll"),
              "by 1: 2-11 10/0, kept 9 built 1, placed\n"
              "by 1: 3-12 10/0, kept 9 built 1, placed\n"
              "by -1: 2-11 10/0, kept 9 built 1, placed\n"
              "by -3: 1-10 10/0, kept 9 built 1, placed\n");
}

TEST(Lists, EntriesAreSetInsertedRemovedSelectedAndFocused) {
    EXPECT_EQ(runRules("store"),
              // Entry 5 of an empty list makes four empty ones first.
              "entry 5 of empty: 5 |||||five|\n"
              // A long text replaced by a short one in the middle keeps what follows.
              "replaced: 5 |||3||five|\n"
              "inserted: 6 ||new two||3||five| / - 6/4\n"
              // 4 and 9 set, 5 toggled twice, 6 toggled once.
              "selected: 000101001\n"
              // The selection moves up with its entries.
              "removed 3: 5 ||new two|3||five| / 001010010 / - 5/5\n"
              "get: |five||\n"
              // Removing the only entry resets the stores.
              "only removed: 0 0 0 - 0/10\n"
              "focus 9: 1 first 1\n"
              "focus 10: 0 first 10\n"
              "focus 30: 0 first 22\n"
              "focus 31: 0 first 22\n");
}

TEST(Lists, SliderPagesDragsAndSettlesWhereTheListStands) {
    // 10 of 100 rows in view: the thumb is 18 of the 184-pixel track. A press below it pages
    // down 9 rows; dragging it to the bottom shows the last entries.
    EXPECT_EQ(runRules("slider"),
              "track 184 thumb 18 top 13\n"
              "press track: 0 first 10 top 29\n"
              "press thumb: 1\n"
              "middle: first 52 tooltip 52 - 60 / 100\n"
              "bottom: first 92 tooltip 92 - 100 / 100 top 179\n"
              "released: top 179 end 179\n"
              "after release: first 92\n");
}

TEST(Lists, RowClicksGiveTheEntryAndListsRebuildAndClose) {
    EXPECT_EQ(runRules("rows"),
              "row 3: 6 list 1\n"
              "row 10: 0\n"
              "not a row: 0\n"
              "rebuilt: rows 5 4-8 5/0\n"
              "closed: 1\n");
}

TEST(Lists, IconsFitTheRowHeightAndFollowTheirEntries) {
    // 16 x 8 of a 64 x 32 texture and a whole 32 x 32 one in 19-pixel rows; their texts
    // start with six blanks.
    EXPECT_EQ(runRules("icons"),
              "icons: '      one': 19.0 x 9.5 0.25 0.25 / '      two': 19.0 x 19.0 1.0 1.0 / 'three': blank\n"
              "scrolled: '      two': 19.0 x 19.0 1.0 1.0 / 'three': blank\n");
}

}  // namespace
}  // namespace tarsk::test
