// List gadgets and the start menu through Basic programs on the player's sources: the
// store, scrolling that keeps row meshes, the slider, row clicks, and the start menu opened,
// scrolled, and quitting after the shut-down's saves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/player/player_rig.h"
#include "tests/player/rules_program.h"

namespace tarsk::test {
namespace {

std::string runRules(const std::string& command) { return runRulesProgram(TARSK_LIST_PROGRAMS "/list_rules.tb", command); }

// Rows are logged as "first row's text-last row's text filled/empty": filled rows have a
// text mesh and a pick quad registered for them, empty ones neither.
TEST(Lists, ShortListLeavesRowsEmptyAndHidesTheThumb) {
    EXPECT_EQ(runRules("short"), "rows 10, 1- 3/7\nthumb hidden 1\nno height: rows 1, 1-1 1/0\n");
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

TEST(Lists, FileRowsShowNumberedNamesFromTheLibraryAndTheirDetails) {
    // Library files 1, 2 and 4 (tests/player/lists/library_fixture.tb); 77 is unknown and
    // entry 5 of the gap has id 0: both show "0". Rows past the end have no mesh ("-").
    EXPECT_EQ(runRules("files"),
              "rows: 1. song.mp3|2. notes.txt|3. clip.avi|4. 0| count 6\n"
              "scrolled: 3. clip.avi|4. 0|5. 0|6. notes.txt|\n"
              "removed 4: 3. clip.avi|4. 0|5. notes.txt|-| count 5\n"
              "tooltip row 2: Filename:notes.txt|Folder:C:\\docs\\|Class:Text|Filesize=1.5KB\n"
              "tooltip row 3: Filename:clip.avi|Folder:C:\\music\\|Class:Video|Filesize=5.0GB\n"
              "unknown: 0 0 .\n"
              "bytes: 0 bytes 1 byte 2 bytes 1024 bytes 1.5KB 3.0MB 5.0GB\n");
}

// Pixels of the box near the selected row's bar colour (70, 110, 230).
int barPixels(const Screenshot& shot, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            uint32_t rgb = shot.at(x, y);
            int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
            if (b > 180 && r < 120 && g < 160 && g > r) ++count;
        }
    return count;
}

// With TARSK_SCREENSHOT_DIR set, the screenshot is kept there as a PPM picture.
void keep(const Screenshot& shot, const std::string& name) {
    const char* folder = std::getenv("TARSK_SCREENSHOT_DIR");
    if (!folder || shot.empty()) return;
    std::ofstream file(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    file << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    for (uint32_t rgb : shot.rgb) file.put(char(rgb >> 16)).put(char(rgb >> 8)).put(char(rgb));
}

// The menu lies 200 pixels above the start gadget (8, 744): x 8..308, y 544..744; its list
// starts 10 pixels in, rows 19 pixels high.
constexpr int kMenuLeft = 8, kMenuTop = 544, kRowsTop = kMenuTop + 10, kLine = 19;

TEST(StartMenu, OpensAboveTheStartButtonWithItsEntries) {
    PlayerRig rig({1280, 800, 24});
    ASSERT_TRUE(rig.ready());
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_LIST_PROGRAMS "/start_menu.tb", "open", binaryFolder()},
              programEnvironment());
    // Scrolled to entry 4, the selected quit entry stands in the ninth row.
    auto quitRowSelected = [](const Screenshot& shot) {
        return barPixels(shot, kMenuLeft + 12, kRowsTop + 8 * kLine + 2, kMenuLeft + 250, kRowsTop + 9 * kLine - 2) > 2000;
    };
    Screenshot shot = awaitScreenshot(quitRowSelected, [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    keep(shot, "start_menu_scrolled");
    EXPECT_TRUE(quitRowSelected(shot));
    // No other row is highlighted.
    EXPECT_LT(barPixels(shot, kMenuLeft + 12, kRowsTop, kMenuLeft + 250, kRowsTop + 8 * kLine - 2), 50);
    ProcessResult result = rig.stop();
    EXPECT_EQ(result.out,
              "menu 1 at 8 544, 300x200, pop-up 1\n"
              "rows 10, entries 12\n"
              "1 Open webcam window\n"
              "2 Open music style list\n"
              "3 Open creation year list\n"
              "4 Open friends window\n"
              "5 Open connections window\n"
              "6 Open clock window\n"
              "7 Open mic window\n"
              "8 Open file browser\n"
              "9 Open artist list\n"
              "10 Open album list\n"
              "11 \n"
              "12 Quit Kestrova\n"
              "scrolled: first 4\n");
}

TEST(StartMenu, ClockEntryOpensTheClockAndQuitEndsAfterTheSaves) {
    PlayerRig rig({1280, 800, 24});
    ASSERT_TRUE(rig.ready());
    const std::string savedir = rig.dataHome() + "Kestrova";
    std::filesystem::create_directories(savedir);
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_LIST_PROGRAMS "/start_menu.tb", "quit", binaryFolder(), savedir},
              programEnvironment());
    ProcessResult result = rig.program().finish(120000);
    EXPECT_EQ(result.status, 0) << result.err;
    // Start opens the menu; the clock entry closes it and opens the clock; the empty entry
    // leaves it open; the quit entry closes it and ends the loop before the next frame.
    EXPECT_EQ(result.out,
              "frame 2: menu 1, clock 0, quit 0\n"
              "frame 4: menu 0, clock 1, quit 0\n"
              "frame 6: menu 1, clock 1, quit 0\n"
              "frame 8: menu 1, clock 1, quit 0\n"
              "frame 10: menu 0, clock 1, quit 1\n"
              "shut down\n");
    EXPECT_TRUE(std::filesystem::exists(savedir + "/kestrova.cfg"));
    std::ifstream memory(savedir + "/winmem.dat");
    std::stringstream remembered;
    remembered << memory.rdbuf();
    EXPECT_NE(remembered.str().find("clock"), std::string::npos) << remembered.str();
    EXPECT_EQ(remembered.str().find("start button menu window"), std::string::npos);
}

}  // namespace
}  // namespace tarsk::test
