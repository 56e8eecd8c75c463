// The pointer's rules through interaction_rules.tb on the virtual clock (10 ms a frame),
// driven by xdotool one input change at a time: click and double-click timing, hits
// through a rounded window's corner, a disabled gadget's event, resizing within twice
// the creation size, and a window dragged by its body (kept as a screenshot).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

// The program's clear colour.
constexpr uint32_t kBackground = 0x285AA0;

// One input change and the step it gives; `wait` ms of idle frames follow the step. A
// `signalled` change leaves no mouse state behind, so the test tells the program by a file.
struct Action {
    std::vector<std::string> xdotool;
    int wait = 0;
    bool signalled = false;
};

Action move(int x, int y, int wait = 0) { return {{"mousemove", "--sync", std::to_string(x), std::to_string(y)}, wait}; }
Action down(int wait = 0) { return {{"mousedown", "1"}, wait}; }
Action up(int wait = 0) { return {{"mouseup", "1"}, wait}; }
Action middle(const char* how) { return {{how, "2"}, 0}; }
Action quickClick() { return {{"click", "1"}, 0, true}; }

class Interaction : public ::testing::Test {
protected:
    // Runs the case and returns the logged steps, one per action; `during` runs after the
    // step of action `duringStep` (1-based) has been logged.
    std::vector<std::string> run(const std::string& name, const std::vector<Action>& actions, int duringStep = 0,
                                 const std::function<void()>& during = {}) {
        std::vector<std::string> argv = {binaryFolder() + "tarsk", "run", "--debug",
                                         TARSK_INTERACTION_PROGRAMS "/interaction_rules.tb", name, binaryFolder()};
        for (const Action& action : actions) argv.push_back(std::to_string(action.wait));
        std::string signal = rig.home() + "input-changed";
        rig.start(argv, {"TARSK_VIRTUAL_CLOCK_MS=10", "TARSK_CACHE=" TARSK_PLAYER_CACHE,
                         "tarskpath=" TARSK_PLAYER_TARSKPATH, "KESTROVA_TEST_SIGNAL=" + signal});
        bool ready = rig.program().awaitOutputEnding("ready\n", 120000);
        EXPECT_TRUE(ready) << rig.program().outputSoFar() << rig.program().errorSoFar();
        for (size_t i = 0; ready && i < actions.size(); ++i) {
            std::vector<std::string> command = {"/usr/bin/xdotool"};
            command.insert(command.end(), actions[i].xdotool.begin(), actions[i].xdotool.end());
            EXPECT_EQ(runProcess(command, {"DISPLAY=" + rig.display()}).status, 0);
            if (actions[i].signalled) std::ofstream(signal) << "go";
            std::string step = "step " + std::to_string(i + 1) + ": ";
            bool seen = false;
            for (int tries = 0; tries < 600 && !seen; ++tries) {
                seen = rig.program().outputSoFar().find(step) != std::string::npos;
                if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_TRUE(seen) << step << rig.program().outputSoFar();
            if (!seen) break;
            if (int(i + 1) == duringStep && during) during();
        }
        ProcessResult result = rig.program().finish(60000);
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> steps;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("step ")) steps.push_back(line.substr(line.find(": ") + 2));
        return steps;
    }

    PlayerRig rig{{1280, 800, 24}};
};

TEST_F(Interaction, ClicksAndDoubleClicksFollowTheirTimes) {
    ASSERT_TRUE(rig.ready());
    // "buttons clicked left_double": clicks 150 ms apart are a double click, 250 ms apart
    // not; a press held 600 ms is no click and a quick click after it is no double click.
    std::vector<std::string> steps =
        run("clicks", {down(), up(140), down(), up(240), down(), up(), down(600), up(), down(), up()});
    EXPECT_EQ(steps, (std::vector<std::string>{"1 0 0", "0 1 0", "1 0 0", "0 1 1", "1 0 0", "0 1 0", "1 0 0", "0 0 0",
                                               "1 0 0", "0 1 0"}));
}

TEST_F(Interaction, AClickWithinOneFrameIsStillAClick) {
    ASSERT_TRUE(rig.ready());
    // Pressed and released before the program reads the mouse: seen on the next frames.
    EXPECT_EQ(run("quick", {quickClick(), quickClick()}), (std::vector<std::string>{"clicks 1", "clicks 2"}));
}

TEST_F(Interaction, HitsFindTheFrontWindowAndGadget) {
    ASSERT_TRUE(rig.ready());
    // "hovered-window hovered-gadget event N event-gadget kind ticked N": the round-cornered
    // front window (200 x 200, radius 64, at 200,150) over the back one (400 x 300 at
    // 100,100). A click on the enabled tick ticks it, on the disabled one gives an event
    // with handle 0; a click in the front window's transparent corner reaches the back
    // window, which comes to the front.
    // Resting 1500 ms on the enabled tick (hovered from the frame after the move) opens its
    // two-line tooltip, as wide as "this box" is drawn and 20 pixels; a press closes it. A right
    // press and release over the back window make it the right button's target.
    std::vector<std::string> steps = run("hits", {move(205, 155), move(300, 250), move(300, 210, 1520), move(301, 210),
                                                  down(), up(), move(300, 290), down(), up(), move(205, 155), down(),
                                                  up(), move(300, 250), {{"mousedown", "3"}, 0}, {{"mouseup", "3"}, 0}});
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "back 0 event 0 0 0 ticked 0",
                         "front 0 event 0 0 0 ticked 0",
                         "front enabled tick event 0 0 0 ticked 0",
                         "front enabled tick event 0 0 0 ticked 0 tooltip 76x48",
                         "front enabled tick event 0 0 0 ticked 0",
                         "front enabled tick event 1 enabled tick 11 ticked 1",
                         "front disabled tick event 0 0 0 ticked 1",
                         "front disabled tick event 0 0 0 ticked 1",
                         "front disabled tick event 1 0 11 ticked 1",
                         "back 0 event 0 0 0 ticked 1",
                         "back 0 event 0 0 0 ticked 1",
                         "back 0 event 0 0 0 ticked 1",
                         "back 0 event 0 0 0 ticked 1",
                         "back 0 event 0 0 0 ticked 1",
                         "back 0 event 0 0 0 ticked 1 right back",
                     }));
}

TEST_F(Interaction, ResizingStopsAtTwiceTheCreationSize) {
    ASSERT_TRUE(rig.ready());
    // The right edge of a 300 x 200 window at 100,100 (within 8 pixels: resize mode,
    // angle 270, seen by the press's frame) dragged 100 and then 500 pixels to the right;
    // the bottom edge (angle 180) dragged up stops at the creation height.
    std::vector<std::string> steps =
        run("resize", {move(397, 200), down(), move(497, 200), move(897, 200), up(), move(250, 298), down(),
                       move(250, 150), up()});
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps[1], "mode 1 270 at 100,100 size 300x200");
    EXPECT_EQ(steps[2], "mode 1 270 at 100,100 size 400x200");
    EXPECT_EQ(steps[3], "mode 1 270 at 100,100 size 600x200");
    EXPECT_EQ(steps[6], "mode 1 180 at 100,100 size 600x200");
    EXPECT_EQ(steps[7], "mode 1 180 at 100,100 size 600x200");
}

TEST_F(Interaction, DraggingTheBodyMovesTheWindow) {
    ASSERT_TRUE(rig.ready());
    Screenshot during;
    std::vector<std::string> steps =
        run("drag", {move(250, 150), down(), move(450, 300), move(650, 400), up()}, 3,
            [&] { during = rig.screenshot(); });
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0], "mode 0 0 at 100,100 size 300x200");
    EXPECT_EQ(steps[2], "mode 0 0 at 300,250 size 300x200");
    EXPECT_EQ(steps[4], "mode 0 0 at 500,350 size 300x200");
    keepScreenshot(during, "window_dragged");
    // In the middle of the drag the window covers its new place and no longer its old one.
    ASSERT_FALSE(during.empty());
    EXPECT_LT(during.count(320, 270, 580, 430, kBackground), 260 * 160 / 10);
    EXPECT_GT(during.count(110, 110, 290, 240, kBackground), 180 * 130 * 9 / 10);
}

TEST_F(Interaction, WheelZoomsAndMiddleDoubleClickTogglesTheOverview) {
    ASSERT_TRUE(rig.ready());
    // The wheel away moves the camera's target ahead along its view; a middle double click
    // sends it out to 0, 0, -50000, a second one back where it was, returning.
    std::vector<std::string> steps =
        run("views", {{{"click", "4"}, 0}, middle("mousedown"), middle("mouseup"), middle("mousedown"),
                      middle("mouseup"), middle("mousedown"), middle("mouseup"), middle("mousedown"), middle("mouseup")});
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_TRUE(steps[0].starts_with("overview 0 returning 0 target 0,0,")) << steps[0];
    EXPECT_NE(steps[0], "overview 0 returning 0 target 0,0,0") << "the wheel moved nothing";
    EXPECT_EQ(steps[4], "overview 1 returning 0 target 0,0,-50000");
    EXPECT_TRUE(steps[8].starts_with("overview 0 returning 1 target 0,0,")) << steps[8];
}

TEST_F(Interaction, TheWheelAndClicksReachAListNotTheCamera) {
    ASSERT_TRUE(rig.ready());
    // "first entry shown, clicked row's entry, line height, camera target z": a list of 100
    // entries at 120,140 (260 x 200) in a window at 100,100. The wheel over it scrolls the
    // list a row and leaves the camera; a click 60 pixels below the list's top gives the
    // entry of that row; a press on the slider's track below the thumb pages down.
    Screenshot scrolled;
    std::vector<std::string> steps =
        run("list", {move(200, 200), {{"click", "5"}, 0}, down(), up(), move(375, 330), down(), up()}, 2,
            [&] { scrolled = rig.screenshot(); });
    ASSERT_EQ(steps.size(), 7u);
    keepScreenshot(scrolled, "list_wheel_scrolled");
    EXPECT_FALSE(scrolled.empty());
    int first = 0, row = 0, line = 0, target = 0;
    ASSERT_EQ(std::sscanf(steps[0].c_str(), "first %d row %d line %d target %d", &first, &row, &line, &target), 4) << steps[0];
    EXPECT_EQ(first, 1);
    ASSERT_GT(line, 0);
    EXPECT_EQ(steps[1], "first 2 row 0 line " + std::to_string(line) + " target 0");
    EXPECT_EQ(steps[3], "first 2 row " + std::to_string(2 + 60 / line) + " line " + std::to_string(line) + " target 0");
    int rows = (200 + line - 1) / line;
    ASSERT_EQ(std::sscanf(steps[5].c_str(), "first %d", &first), 1);
    EXPECT_EQ(first, 2 + rows - 1) << steps[5];
}

TEST_F(Interaction, ADraggedListSliderShowsWhichEntriesAreInView) {
    ASSERT_TRUE(rig.ready());
    // The list of the case above; its slider's thumb at the top of the track (x 356..380 from
    // y 143) is pressed and dragged 100 pixels down: while dragged, the tooltip tells the
    // entries in view out of 100, and follows them.
    std::vector<std::string> steps = run("list", {move(368, 147), down(), move(368, 247), move(368, 297), up()});
    ASSERT_EQ(steps.size(), 5u);
    int first = 0, last = 0;
    for (int step : {2, 3}) {
        size_t tip = steps[step].find(" tip ");
        ASSERT_NE(tip, std::string::npos) << steps[step];
        ASSERT_EQ(std::sscanf(steps[step].c_str(), "first %d", &first), 1);
        int shownFirst = 0, count = 0;
        ASSERT_EQ(std::sscanf(steps[step].c_str() + tip, " tip %d - %d / %d", &shownFirst, &last, &count), 3) << steps[step];
        EXPECT_GT(first, 1);
        EXPECT_EQ(shownFirst, first);
        EXPECT_GT(last, first);
        EXPECT_EQ(count, 100);
    }
}

TEST_F(Interaction, ControlsFadeWhileTheMouseRests) {
    ASSERT_TRUE(rig.ready());
    // "idle states seen, fades running, camera target": 5 s without movement make the mouse
    // idle (1, then 2) and fade an auto-fading gadget out over 500 ms; a move brings it
    // back at once (-1, no fade left) and leaves the camera where it was.
    std::vector<std::string> steps = run("idle", {move(300, 250, 5600), move(310, 250)});
    EXPECT_EQ(steps, (std::vector<std::string>{"fades 0 target 0", "1 2 faded -1 fades 0 target 0"}));
}

TEST_F(Interaction, TitleBarPopupsMoveAndTurnTheirWindow) {
    ASSERT_TRUE(rig.ready());
    // A 300 x 200 window at 100,300 with all four title-bar buttons. Its depth button
    // opens the "zlevel window" below it; its slider (from 0.5) dragged to the right end
    // pushes the window half the desktop's width away; to the left end it brings the window
    // to a quarter of its 640 pixels ahead of the camera, still in front of it; back to
    // the middle brings it back.
    // The pivot button opens the "pivot window" in its place; knob 1 dragged 20 pixels
    // right turns the window about its yaw axis, stays within 39 pixels of the centre, and
    // goes back on release.
    std::vector<std::string> steps =
        run("popups", {move(340, 312), down(), up(), move(432, 339), down(), move(560, 339), move(300, 339),
                       move(432, 339), up(), move(324, 312), down(), up(), move(380, 210), down(), move(400, 210),
                       move(480, 210), up()});
    ASSERT_EQ(steps.size(), 17u);
    // "open pop-up, slider value in hundredths or knob 1's centre, depth in tens of pixels,
    // yaw in degrees".
    EXPECT_EQ(steps[2], "zlevel window 50 depth 0 yaw 0");
    EXPECT_EQ(steps[5], "zlevel window 100 depth 64 yaw 0");
    EXPECT_EQ(steps[6], "zlevel window 0 depth -48 yaw 0");
    EXPECT_EQ(steps[7], "zlevel window 50 depth 0 yaw 0");
    EXPECT_EQ(steps[11], "pivot window knob 64,64 depth 0 yaw 0");
    EXPECT_TRUE(steps[14].starts_with("pivot window knob 84,64 ")) << steps[14];
    EXPECT_FALSE(steps[14].ends_with(" yaw 0")) << "the window did not turn";
    EXPECT_TRUE(steps[15].starts_with("pivot window knob 103,64 ")) << steps[15];
    EXPECT_TRUE(steps[16].starts_with("pivot window knob 64,64 ")) << steps[16];
}

TEST_F(Interaction, VerticalSliderFollowsTheMouseDownItsLength) {
    ASSERT_TRUE(rig.ready());
    // "value in hundredths, knob top": a 20 x 120 slider at (20, 40) of the window at
    // (100, 100), dragged from its top to its middle and past its bottom.
    std::vector<std::string> steps = run("sliderv", {move(130, 145), down(), move(130, 200), move(130, 300), up()});
    EXPECT_EQ(steps, (std::vector<std::string>{"value 0 knob 40", "value 0 knob 40", "value 50 knob 96",
                                               "value 100 knob 152", "value 100 knob 152"}));
}

TEST_F(Interaction, ClickOnAFieldsFrameGivesItTheKeyboardAndAPressPlacesTheCaret) {
    ASSERT_TRUE(rig.ready());
    // "focus caret": the frame (20, 40, 200 x 24) of the window at (100, 100) holds the
    // field "hello" at (4, 4). A click on the frame right of the text gives the field the
    // keyboard with the caret at the end; a press on the text puts the caret under the
    // mouse and follows it while held (a frame later: the hit test runs after the step).
    std::vector<std::string> steps =
        run("field", {move(250, 150), down(), up(), move(136, 150), down(), move(148, 150, 50), up()});
    EXPECT_EQ(steps, (std::vector<std::string>{"focus 0 caret 5", "focus 0 caret 5", "focus 1 caret 5",
                                               "focus 1 caret 5", "focus 1 caret 1", "focus 1 caret 1",
                                               "focus 1 caret 3"}));
}

}  // namespace
}  // namespace tarsk::test
