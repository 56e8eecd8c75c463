// Editable text fields, their selection, the clipboard and menu buttons through Basic
// programs on the player's sources: typing with the address filter and the limit, Shift
// selection, Control commands, Enter, Escape and Tab, scrolling, and the menu button's
// pop-up. (tests/player/interaction/ clicks a field with xdotool.)
#include <gtest/gtest.h>

#include "tests/player/player_rig.h"
#include "tests/player/rules_program.h"

namespace tarsk::test {
namespace {

std::string runRules(const std::string& command) { return runRulesProgram(TARSK_FIELD_PROGRAMS "/field_rules.tb", command); }

// Lines are "content|caret|selected|shown".
TEST(TextFields, TypingFollowsTheAddressFilterTheLimitAndTheEraseKeys) {
    EXPECT_EQ(runRules("typing"),
              // "192..168.1.2015.7a": the second point, the fourth digit, the fourth point
              // and what follows them are refused.
              "address: 192.168.1.201|13||192.168.1.201\n"
              "limit: abcd|4||abcd changed 1\n"
              "control a: abcd|4|abcd|abcd camera keys off 1\n"
              "backspace: abcef|3||abcef\n"
              "delete: abcf|3||abcf\n"
              "shift backspace: f|0||f\n"
              "shift delete: gh|2||gh\n"
              "home end: XghY|4||XghY\n"
              "password: secret12|8||********\n");
}

TEST(TextFields, ShiftSelectsAndEditsReplaceTheSelection) {
    EXPECT_EQ(runRules("selection"),
              "shift left x3: hello|2|llo|hello highlight 3\n"
              "backspace: h|1||h highlight 0\n"
              "from 0: abcdef|2|ab|abcdef\n"
              "met: abcdef|0||abcdef\n"
              "shift home: abcdef|0|abc|abcdef\n"
              "shift end: abcdef|6|bcdef|abcdef\n"
              "control a: abcdef|6|abcdef|abcdef highlight 6\n"
              "control n: abcdef|6||abcdef highlight 0\n"
              "typed over: z|1||z\n");
}

TEST(TextFields, CopyCutAndPasteGoThroughTheClipboardAndTheFilters) {
    EXPECT_EQ(runRules("clipboard"),
              "copy nothing: before\n"
              "cut:  world|0|| world clipboard hello\n"
              "paste: abc12345|8||abc12345 left 0\n"
              "paste address: 1.2.3|5||1.2.3\n"
              "password copy: secret12 shown secret12|8|secret12|********\n");
}

TEST(TextFields, EnterEscapeAndTabCommitCancelAndMoveTheKeyboard) {
    EXPECT_EQ(runRules("commit"),
              "enter: committed 1\n"
              "escape: cancelled 1 still clicked 0\n"
              "tab: focus three 1\n"
              "tab from the last: focus one 1\n"
              "escape without bit 64: still clicked 1\n"
              "modified: 3|1||3 focus three 1\n");
}

TEST(TextFields, LongTextScrollsSoTheCaretStaysInTheFrame) {
    // Field at x 40 of a 100-pixel frame: 60 pixels of room.
    EXPECT_EQ(runRules("scroll"),
              "typed: first 20 shown tuvwxyz caret x 97 fits 1\n"
              "home: first 1 caret x 40\n");
}

TEST(MenuButtons, PopUpListsTheEntriesAndTheChoiceIsReportedOneFrame) {
    EXPECT_EQ(runRules("menu"),
              "button: beta kind 17 entries 3 widest 1\n"
              "pop-up: 1 1 rows alpha,gamma\n"
              "chosen: 3 gamma 1 shown gamma closed 1\n"
              "next frame: 0 '' 0\n");
}

TEST(Tooltips, FileRowTooltipIsMadeWhenItOpens) {
    EXPECT_EQ(runRules("tooltip"),
              "row tooltip: ###dynamic\n"
              "opened: lines 4 151x80 widest 1\n"
              "line: Filename:notes.txt\n"
              "line: Folder:C:\\docs\\\n"
              "line: Class:Text\n"
              "line: Filesize=1.5KB\n"
              "empty row: 1\n");
}

}  // namespace
}  // namespace tarsk::test
