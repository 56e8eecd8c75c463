// Text fields typed into through the X server, as a person taps keys and clicks: the desk
// of field_desk.tb (800 x 600, real clock) is started once and the cases run in order on
// it, each with a field of its own; the clipboard is read and set with xclip.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

// Screen points of the desk (window at 100,100): each field's frame (200 x 24 at x 20, y 40
// + 40 per field) right of its text, the first stars of the password field, and the middle
// of the static text "copy this word" at (20, 260), which lies in "this".
struct Point {
    int x, y;
};
constexpr Point kAddress{300, 152}, kShort{300, 192}, kHello{300, 232}, kSecret{300, 272}, kEscape{300, 312};
constexpr Point kSecretText{132, 276}, kWords{176, 366};

class FieldDesk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rig_ = std::make_unique<PlayerRig>(RigOptions{800, 600, 24});
        if (!rig_->ready()) return;
        rig_->start({binaryFolder() + "tarsk", "run", "--debug", TARSK_FIELD_PROGRAMS "/field_desk.tb", binaryFolder()},
                    {"TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH});
        // Compiling the desk takes minutes on a busy machine.
        started_ = bool(waitFor("the desk to be ready", [] {
            std::string output = rig_->program().outputSoFar();
            size_t ready = output.find("ready\n");
            if (ready != std::string::npos) read_ = ready + 6;
            return ready != std::string::npos || rig_->program().ended();
        }, 300000)) && !rig_->program().ended();
        if (started_) rig_->focus("Field desk");
    }
    static void TearDownTestSuite() {
        if (rig_ && rig_->ready() && !rig_->program().ended()) rig_->stop();
        rig_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(rig_->ready());
        ASSERT_TRUE(started_) << rig_->program().outputSoFar() << rig_->program().errorSoFar();
        ASSERT_FALSE(rig_->program().ended()) << rig_->program().errorSoFar();
    }

    // The first line starting with `start` logged after what was read so far; "" when none
    // came. Lines before it are passed over.
    static std::string nextLine(const std::string& start) { return nextOutputLine(rig_->program(), read_, start, 20000); }

    // Taps `key` (xdotool's name, chords with "+") and returns the field's state
    // "content|caret|selected|shown" of the frame that took it: the next frame with
    // `clicked` among its clicked keys (spaces as "_").
    static std::string tap(const std::string& key, const std::string& clicked) {
        rig_->tap(key);
        for (;;) {
            std::string line = nextLine("keys ");
            if (line.empty()) return "no frame took " + key;
            std::istringstream words(line);
            std::string keys, field, state;
            words >> keys >> field >> state;
            if (keys.starts_with(clicked + "|") || keys.ends_with("|" + clicked)) return state;
        }
    }

    // `key` tapped while Control is held, as a person does it.
    static std::string control(const std::string& key) {
        runProcess({"/usr/bin/xdotool", "keydown", "ctrl"});
        std::string state = tap(key, key);
        runProcess({"/usr/bin/xdotool", "keyup", "ctrl"});
        return state;
    }

    // Moves the pointer and waits for the frame that finds `label` under it, so that a
    // press that follows goes to it.
    static void pointAt(Point at, const std::string& label) {
        runProcess({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)});
        if (hover_ != label) {
            EXPECT_EQ(nextLine("hover "), label);
        }
        hover_ = label;
    }

    static void click(int button = 1) {
        runProcess({"/usr/bin/xdotool", "click", std::to_string(button)});
    }

    // A click on a field's frame gives it the keyboard.
    static void clickField(Point at, const std::string& name) {
        pointAt(at, name + " frame");
        click();
        if (focus_ != name) {
            EXPECT_EQ(nextLine("focus "), name);
        }
        focus_ = name;
    }

    static std::string clipboard() {
        return runProcess({"/usr/bin/xclip", "-o", "-selection", "clipboard"}).out;
    }
    static void setClipboard(const std::string& text) {
        std::string file = rig_->home() + "clipboard.txt";
        FILE* out = fopen(file.c_str(), "w");
        fputs(text.c_str(), out);
        fclose(out);
        // xclip stays in the background serving the selection until another client owns it.
        ASSERT_EQ(runProcess({"/usr/bin/xclip", "-i", "-selection", "clipboard", file}).status, 0);
        ASSERT_TRUE(waitFor("the clipboard to hold " + text, [&] { return clipboard() == text; }, 5000));
    }

    static std::unique_ptr<PlayerRig> rig_;
    static bool started_;
    static size_t read_;
    static std::string focus_, hover_;
};

std::unique_ptr<PlayerRig> FieldDesk::rig_;
bool FieldDesk::started_ = false;
size_t FieldDesk::read_ = 0;
std::string FieldDesk::focus_, FieldDesk::hover_;

TEST_F(FieldDesk, AddressFieldTakesAnAddressKeyByKeyAndRefusesTheRest) {
    clickField(kAddress, "address");
    // Each tap and the content after it: a fourth digit in a group, a point after a point, a
    // letter and a fourth point change nothing.
    const std::pair<const char*, const char*> taps[] = {
        {"1", "1"},         {"9", "19"},           {"2", "192"},          {"5", "192"},
        {"period", "192."}, {"period", "192."},    {"1", "192.1"},        {"6", "192.16"},
        {"8", "192.168"},   {"a", "192.168"},      {"period", "192.168."}, {"1", "192.168.1"},
        {"period", "192.168.1."}, {"2", "192.168.1.2"}, {"0", "192.168.1.20"}, {"period", "192.168.1.20"},
    };
    for (auto [key, content] : taps) {
        std::string clicked = std::string(key) == "period" ? "." : key;
        std::string state = tap(key, clicked);
        EXPECT_EQ(state.substr(0, state.find('|')), content) << "after " << key << ": " << state;
    }
    EXPECT_EQ(tap("Left", "left"), "192.168.1.20|11||192.168.1.20");
}

TEST_F(FieldDesk, PasteStopsAtTheFieldsLength) {
    setClipboard("1234567890");
    clickField(kShort, "short");
    // The pasted characters go in within the frame of the key, the last one left clicked.
    runProcess({"/usr/bin/xdotool", "keydown", "ctrl"});
    EXPECT_EQ(tap("v", "0"), "abc12345|8||abc12345");
    runProcess({"/usr/bin/xdotool", "keyup", "ctrl"});
}

TEST_F(FieldDesk, ShiftLeftThriceThenBackspaceLeavesTheFirstLetter) {
    clickField(kHello, "hello");
    runProcess({"/usr/bin/xdotool", "keydown", "shift"});
    EXPECT_NE(nextLine("keys left_shift|"), "");
    std::vector<std::string> states;
    for (int i = 0; i < 3; ++i) states.push_back(tap("Left", "left"));
    runProcess({"/usr/bin/xdotool", "keyup", "shift"});
    EXPECT_EQ(states, (std::vector<std::string>{"hello|4|o|hello", "hello|3|lo|hello", "hello|2|llo|hello"}));
    EXPECT_EQ(tap("BackSpace", "backspace"), "h|1||h");
}

TEST_F(FieldDesk, CopyWithNothingSelectedLeavesTheClipboardAndSelectAllTypesNothing) {
    setClipboard("from outside");
    clickField(kHello, "hello");
    control("c");
    EXPECT_EQ(clipboard(), "from outside");
    EXPECT_EQ(control("a"), "h|1|h|h");
    control("c");
    EXPECT_EQ(clipboard(), "h");
}

TEST_F(FieldDesk, PasswordFieldShowsStarsAndCopiesItsRealText) {
    clickField(kSecret, "secret");
    EXPECT_EQ(control("a"), "secret12|8|secret12|********");
    control("c");
    EXPECT_EQ(clipboard(), "secret12");
    // A right click on the selection opens the field's clipboard pop-up.
    pointAt(kSecretText, "secret");
    click(3);
    EXPECT_EQ(nextLine("pop-up "), "Cut|Copy to clipboard|");
}

TEST_F(FieldDesk, DoubleClickOnAStaticTextCopiesTheWordUnderThePointer) {
    pointAt(kWords, "words");
    runProcess({"/usr/bin/xdotool", "click", "--repeat", "2", "--delay", "150", "1"});
    EXPECT_EQ(nextLine("word box "), "this");
    EXPECT_EQ(clipboard(), "this");
    // The box over the word takes the right click.
    pointAt({kWords.x + 1, kWords.y}, "##clipboard text##");
    click(3);
    EXPECT_EQ(nextLine("pop-up "), "Copy to clipboard|");
}

TEST_F(FieldDesk, EscapeCancelsAFieldWithItsFlagAndOtherwiseEndsTheProgram) {
    clickField(kEscape, "escape");
    // The field takes the key, so the frame logs no clicked keys.
    rig_->tap("Escape");
    EXPECT_EQ(nextLine("cancelled "), "escape");
    EXPECT_FALSE(rig_->program().ended());
    clickField(kHello, "hello");
    rig_->tap("Escape");
    EXPECT_TRUE(rig_->program().awaitOutputEnding("ended by escape\n", 20000)) << rig_->program().outputSoFar();
    EXPECT_EQ(rig_->program().finish(20000).status, 0);
}

}  // namespace
}  // namespace tarsk::test
