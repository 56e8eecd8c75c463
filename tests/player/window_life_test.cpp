// The player's windows over a session and over restarts, driven through the X server as a
// person does: the window manager's close and another client destroying the native window
// both end the player through its shut-down, which saves; a restart without input puts
// every window back to the pixel; tooltips open beside the pointer wherever the camera has
// gone, with their whole text; the title-bar close buttons close their windows, and
// closing the last one ends the player. The camera control window shows under the mouse
// and fades after it; a resized window's title-bar buttons follow its edge; the overview
// shows the address lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

constexpr int kWidth = 1280, kHeight = 800;
// Start-up frames the message window (800 x 50 at the bottom right) and the clock (200 x 62
// at the top right), which moves the camera 240 pixels right. Title-bar buttons are 16 x 16
// from x = width - 36, 16 pixels apart, 4 pixels below the window's top.
constexpr int kFramedShift = 240;
constexpr int kClockLeft = kWidth - 200 - kFramedShift, kMessagesLeft = kWidth - 800 - kFramedShift;
constexpr int kMessagesTop = kHeight - 50;
constexpr int kClockClose = kClockLeft + 200 - 36, kClockDepthButton = kClockClose - 32;
constexpr int kMessagesClose = kMessagesLeft + 800 - 36;

int channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

bool isBlue(uint32_t rgb) { return channel(rgb, 0) > 200 && channel(rgb, 16) < 40 && channel(rgb, 8) < 40; }
// The light grey rim lines of a window.
bool isRim(uint32_t rgb) {
    int low = std::min({channel(rgb, 16), channel(rgb, 8), channel(rgb, 0)});
    int high = std::max({channel(rgb, 16), channel(rgb, 8), channel(rgb, 0)});
    return low > 90 && high - low < 40;
}
bool isRed(uint32_t rgb) { return channel(rgb, 16) > 200 && channel(rgb, 8) < 40 && channel(rgb, 0) < 40; }
// The tooltip's green text, lit like the windows.
bool isGreen(uint32_t rgb) { return channel(rgb, 8) > 90 && channel(rgb, 16) < 40 && channel(rgb, 0) < 40; }

int countOf(const Screenshot& shot, int left, int top, int right, int bottom, bool (*like)(uint32_t)) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) count += like(shot.at(x, y));
    return count;
}

// The box [left, top, right, bottom) round the pixels of a kind inside a region.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
};

Box boxOf(const Screenshot& shot, int left, int top, int right, int bottom, bool (*like)(uint32_t)) {
    Box box;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (like(shot.at(x, y))) {
                box.left = std::min(box.left, x), box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

void PrintTo(const Box& box, std::ostream* out) {
    *out << box.left << "," << box.top << " - " << box.right << "," << box.bottom;
}

// A red close button at (x, y); it blinks while the mouse is over it.
bool closeButtonAt(const Screenshot& shot, int x, int y) { return countOf(shot, x, y, x + 16, y + 16, isRed) > 20; }
// The blue minimise button left of a close button at (x, y).
bool minimiseButtonLeftOf(const Screenshot& shot, int x, int y) { return countOf(shot, x - 16, y, x, y + 16, isBlue) > 20; }

// The red of both windows' close buttons.
std::pair<Box, Box> closeButtons(const Screenshot& shot) {
    return {boxOf(shot, kClockLeft - 40, 0, kClockLeft + 340, 30, isRed),
            boxOf(shot, kMessagesLeft - 40, kMessagesTop, kMessagesLeft + 840, kMessagesTop + 30, isRed)};
}

// Framed, the camera at rest: both close buttons where the framing puts them (their discs'
// edges within a pixel); the camera comes from the left, so a button passing on its way
// is further right.
bool framed(const Screenshot& shot) {
    auto [clock, messages] = closeButtons(shot);
    return std::abs(clock.left - kClockClose) <= 1 && std::abs(messages.left - kMessagesClose) <= 1;
}

// After a framed shot, shots a second apart until the close buttons stand still (the
// camera's easing ends by sub-pixel steps), or timeoutMillis has passed; the last one.
Screenshot awaitRest(Screenshot shot, int timeoutMillis) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        Screenshot next = takeScreenshot();
        bool still = !next.empty() && framed(next) && closeButtons(next) == closeButtons(shot);
        if (still || std::chrono::steady_clock::now() >= deadline) return next;
        shot = next;
    }
}

// Screenshots until one satisfies `ready` or timeoutMillis has passed; the last one taken.
Screenshot awaitShot(const std::function<bool(const Screenshot&)>& ready, int timeoutMillis) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    Screenshot shot;
    for (;;) {
        shot = takeScreenshot();
        if ((!shot.empty() && ready(shot)) || std::chrono::steady_clock::now() >= deadline) return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

void startPlayer(PlayerRig& rig) {
    rig.start({binaryFolder() + "kestrova"}, {"TARSK_VIRTUAL_CLOCK_MS=16", "KESTROVA_HOSTS=www.kestrova.com=127.0.0.1:9"});
}

void xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    runProcess(argv);
}

void pointTo(int x, int y) { xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}); }

// A left click held long enough for slow frames to see the press and the release.
void press(int x, int y) {
    pointTo(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"mouseup", "1"});
}

// "winmem.dat": per window its label as a line, then open, x, y and z as string records.
std::map<std::string, std::vector<std::string>> readWindowMemory(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::map<std::string, std::vector<std::string>> windows;
    std::string label;
    while (std::getline(in, label)) {
        if (!label.empty() && label.back() == '\r') label.pop_back();
        std::vector<std::string>& values = windows[label];
        for (int i = 0; i < 4; ++i) {
            int32_t length = 0;
            in.read(reinterpret_cast<char*>(&length), 4);
            std::string value(size_t(std::max(length, 0)), '\0');
            in.read(value.data(), length);
            values.push_back(value);
        }
    }
    return windows;
}

TEST(PlayerWindows, CloseRestartTooltipsAndCloseButtons) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    hideClouds(rig.dataHome());
    const std::string saved = rig.dataHome() + "Kestrova/";
    pointTo(640, 400);

    // The window manager's close runs the shut-down: both files are saved.
    startPlayer(rig);
    Screenshot first = awaitRest(awaitShot(framed, 300000), 60000);
    keepScreenshot(first, "window_life_first_run");
    ASSERT_TRUE(framed(first)) << rig.program().errorSoFar();
    std::filesystem::remove(saved + "kestrova.cfg");
    ProcessResult result = rig.stop(120000);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(saved + "kestrova.cfg"));
    ASSERT_TRUE(std::filesystem::exists(saved + "winmem.dat"));
    auto remembered = readWindowMemory(saved + "winmem.dat");
    EXPECT_EQ(remembered["clock"], (std::vector<std::string>{"1", "1080.0", "0.0", "0.0"}));
    EXPECT_EQ(remembered["messages"], (std::vector<std::string>{"1", "480.0", "750.0", "0.0"}));

    // A restart without input: every window where it was, to the pixel.
    startPlayer(rig);
    Screenshot second = awaitShot([&](const Screenshot& s) { return closeButtons(s) == closeButtons(first); }, 300000);
    keepScreenshot(second, "window_life_second_run");
    ASSERT_EQ(closeButtons(second), closeButtons(first)) << "the windows moved";

    // The close button's tooltip beside the pointer, on the moved camera's screen.
    pointTo(kClockClose + 8, 12);
    Screenshot tip = awaitShot([](const Screenshot& s) { return countOf(s, kClockClose, 24, kWidth, 70, isGreen) > 20; }, 120000);
    keepScreenshot(tip, "window_life_close_tooltip");
    EXPECT_GT(countOf(tip, kClockClose, 24, kWidth, 70, isGreen), 20);
    EXPECT_EQ(countOf(tip, 0, 24, kClockClose - 200, 70, isGreen), 0) << "a tooltip away from the pointer";
    // A long tooltip is held whole: its text ends well inside its box.
    pointTo(kClockDepthButton + 8, 12);
    // Its first letters lie left of where the close button's tooltip began.
    const int tipLeft = kClockDepthButton + 8 + 16, tipTop = 12 + 16;
    auto longTipShown = [&](const Screenshot& s) { return countOf(s, tipLeft, tipTop, tipLeft + 24, tipTop + 40, isGreen) > 10; };
    Screenshot longTip = awaitShot(longTipShown, 120000);
    keepScreenshot(longTip, "window_life_long_tooltip");
    ASSERT_TRUE(longTipShown(longTip));
    Box text = boxOf(longTip, tipLeft, tipTop, kWidth, tipTop + 40, isGreen);
    // The box's grey rim right of the text, a margin away.
    int row = (text.top + text.bottom) / 2, rim = text.right;
    while (rim < kWidth && !isRim(longTip.at(rim, row))) ++rim;
    EXPECT_LT(rim, kWidth);
    EXPECT_GE(rim - text.right, 6) << "text cut at the box's edge";

    // The clock's close button closes the clock; the message window's, the last ordinary
    // window, ends the player through its shut-down.
    press(kClockClose + 8, 12);
    Screenshot closed = awaitShot([](const Screenshot& s) { return !minimiseButtonLeftOf(s, kClockClose, 4); }, 120000);
    keepScreenshot(closed, "window_life_clock_closed");
    EXPECT_FALSE(minimiseButtonLeftOf(closed, kClockClose, 4));
    EXPECT_TRUE(minimiseButtonLeftOf(closed, kMessagesClose, kMessagesTop + 4));
    std::filesystem::remove(saved + "winmem.dat");
    press(kMessagesClose + 8, kMessagesTop + 12);
    result = rig.program().finish(120000);
    EXPECT_EQ(result.status, 0) << result.err;
    remembered = readWindowMemory(saved + "winmem.dat");
    EXPECT_EQ(remembered["clock"].size(), 4u);
    EXPECT_EQ(remembered["clock"].front(), "0") << "the closed clock is remembered closed";

    // Another client destroying the native window: a clean end through the shut-down.
    std::filesystem::remove(saved + "kestrova.cfg");
    startPlayer(rig);
    // Loaded: the background has replaced the desktop's picture.
    auto loaded = [&](const Screenshot& s) { return rig.differencesFromRoot(s, 170, 10, 310, 100, 40) == 140 * 90; };
    ASSERT_TRUE(loaded(awaitShot(loaded, 300000)));
    xdotool({"search", "--onlyvisible", "--name", "^Kestrova Player$", "windowclose"});
    result = rig.program().finish(120000);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("X Error"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::exists(saved + "kestrova.cfg"));
    EXPECT_EQ(readWindowMemory(saved + "winmem.dat")["clock"].front(), "0") << "the clock stayed closed";
}

// Light pixels (every channel above 120): knobs, rims and text over the dark background.
bool isLight(uint32_t rgb) { return channel(rgb, 16) > 120 && channel(rgb, 8) > 120 && channel(rgb, 0) > 120; }

TEST(PlayerWindows, CameraControlResizingAndOverviewLines) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    hideClouds(rig.dataHome());
    pointTo(640, 400);
    startPlayer(rig);
    ASSERT_TRUE(framed(awaitShot(framed, 300000))) << rig.program().errorSoFar();

    // The camera control window at the top-right corner: all but gone until the mouse comes
    // over it, then its knobs and camera picture show; a second after the mouse left, gone.
    const int cornerLeft = kWidth - 128, cornerBottom = 128;
    auto controlLight = [&](const Screenshot& s) { return countOf(s, cornerLeft, 0, kWidth, cornerBottom, isLight); };
    Screenshot faded = awaitShot([&](const Screenshot& s) { return controlLight(s) < 10; }, 60000);
    EXPECT_LT(controlLight(faded), 10);
    pointTo(cornerLeft + 64, 64 + 20);
    Screenshot shown = awaitShot([&](const Screenshot& s) { return controlLight(s) > 150; }, 120000);
    keepScreenshot(shown, "camera_control_shown");
    EXPECT_GT(controlLight(shown), 150);
    pointTo(640, 400);
    faded = awaitShot([&](const Screenshot& s) { return controlLight(s) < 10; }, 120000);
    EXPECT_LT(controlLight(faded), 10);

    // Dragging the clock's right edge 100 pixels right: its title-bar buttons follow the edge.
    pointTo(kClockLeft + 196, 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"mousedown", "1"});
    for (int x = kClockLeft + 216; x <= kClockLeft + 296; x += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pointTo(x, 40);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"mouseup", "1"});
    pointTo(640, 400);
    auto resized = [](const Screenshot& s) { return std::abs(closeButtons(s).first.left - (kClockClose + 100)) <= 1; };
    Screenshot wide = awaitShot(resized, 120000);
    keepScreenshot(wide, "clock_resized");
    EXPECT_TRUE(resized(wide)) << "close button at " << closeButtons(wide).first.left;

    // The overview shows the two address lines at the top right.
    rig.focus("Kestrova Player");
    rig.key("F9");
    auto lines = [](const Screenshot& s) {
        return countOf(s, kWidth - 400, 4, kWidth, 24, isLight) > 15 && countOf(s, kWidth - 400, 24, kWidth, 44, isLight) > 15;
    };
    Screenshot overview = awaitShot(lines, 120000);
    keepScreenshot(overview, "overview_lines");
    EXPECT_TRUE(lines(overview));
    ProcessResult result = rig.stop(120000);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace tarsk::test
