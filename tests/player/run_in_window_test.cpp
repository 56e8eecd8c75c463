// The configuration window's "Run in a window" tick, clicked as a person does: the overview
// (F9) shows the configuration window at the pixel scale; its tick turns the native window
// into an ordinary one of half the desktop with a title bar, whose view keeps the desktop's
// shape when the window is resized; a click on the tick in there brings the full desktop
// back; the choice is saved in kestrova.cfg.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

constexpr int kWidth = 1280, kHeight = 800;
// The configuration window (1024 x 1000, centred) seen from the overview: its left rim at
// x 128; the "Run in a window" tick (20 x 20 at 40, 100) at 168..188, 0..20.
constexpr int kConfigLeft = (kWidth - 1024) / 2;
constexpr int kTickX = kConfigLeft + 50, kTickY = 10;

int channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }
bool isRed(uint32_t rgb) { return channel(rgb, 16) > 200 && channel(rgb, 8) < 40 && channel(rgb, 0) < 40; }

int countOf(const Screenshot& shot, int left, int top, int right, int bottom, bool (*like)(uint32_t)) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) count += like(shot.at(x, y));
    return count;
}

int brightness(uint32_t rgb) { return (channel(rgb, 16) + channel(rgb, 8) + channel(rgb, 0)) / 3; }

// A window's left rim: a column within a few pixels of x (the camera's easing ends within a
// few units of its target) whose grey pixels stand out from both sides down most of rows
// top..bottom. At half scale the one-pixel rim covers a pixel only partly, so its brightness
// depends on where it falls between pixels: it is found by its contrast, not its level.
bool rimAt(const Screenshot& shot, int x, int top, int bottom) {
    for (int column = x - 4; column <= x + 4; ++column) {
        int rows = 0;
        for (int y = top; y < bottom; ++y) {
            uint32_t pixel = shot.at(column, y);
            int low = std::min({channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)});
            int high = std::max({channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)});
            int sides = std::max(brightness(shot.at(column - 3, y)), brightness(shot.at(column + 3, y)));
            rows += high - low < 40 && brightness(pixel) > sides + 25;
        }
        if (rows > (bottom - top) / 2) return true;
    }
    return false;
}

// Screenshots until one satisfies `ready` or the scaled limit has passed; the last one.
Screenshot awaitShot(const std::function<bool(const Screenshot&)>& ready, int timeoutMillis) {
    Screenshot shot;
    waitFor("the screen to show it", [&] {
        shot = takeScreenshot();
        return !shot.empty() && ready(shot);
    }, timeoutMillis);
    return shot;
}

void xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    runProcess(argv);
}

// A left click held long enough for slow frames to see the press and the release.
void press(int x, int y) {
    xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"mouseup", "1"});
}

// The native window as the X server has it: its size and whether it asks for a title bar
// (the decorations field of _MOTIF_WM_HINTS).
struct NativeWindow {
    int width = 0, height = 0;
    bool titled = false;
    bool operator==(const NativeWindow&) const = default;
};

void PrintTo(const NativeWindow& w, std::ostream* out) { *out << w.width << "x" << w.height << (w.titled ? " titled" : " borderless"); }

NativeWindow nativeWindow(const std::string& display) {
    NativeWindow result;
    ProcessResult search = runProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Kestrova Player$"});
    if (search.status != 0) return result;
    Window window = Window(std::stoul(search.out));
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return result;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(connection, window, &attributes)) result.width = attributes.width, result.height = attributes.height;
    Atom hints = XInternAtom(connection, "_MOTIF_WM_HINTS", False), type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection, window, hints, 0, 5, False, hints, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count >= 3) {
        auto* fields = reinterpret_cast<long*>(data);
        result.titled = !(fields[0] & 2) || fields[2] != 0;
    }
    if (data) XFree(data);
    XCloseDisplay(connection);
    return result;
}

NativeWindow awaitNativeWindow(const std::string& display, const NativeWindow& expected) {
    NativeWindow seen;
    waitFor("the native window to become " + std::to_string(expected.width) + "x" + std::to_string(expected.height), [&] {
        seen = nativeWindow(display);
        return seen == expected;
    }, 60000);
    return seen;
}

TEST(RunInWindow, TickTurnsTheDesktopIntoAnOrdinaryWindowAndIsSaved) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    hideClouds(rig.dataHome());
    xdotool({"mousemove", "--sync", "640", "400"});
    rig.start({binaryFolder() + "kestrova"}, {"TARSK_VIRTUAL_CLOCK_MS=16", "KESTROVA_HOSTS=www.kestrova.com=127.0.0.1:9"});
    // Started: the clock's red close button at the top right.
    Screenshot started = awaitShot([](const Screenshot& s) { return countOf(s, kWidth / 2, 0, kWidth, 40, isRed) > 20; }, 300000);
    ASSERT_GT(countOf(started, kWidth / 2, 0, kWidth, 40, isRed), 20) << rig.program().errorSoFar();
    EXPECT_EQ(nativeWindow(rig.display()), (NativeWindow{kWidth, kHeight, false}));

    // The overview: the camera comes to rest in front of the configuration window.
    rig.focus("Kestrova Player");
    rig.key("F9");
    Screenshot overview = awaitShot([](const Screenshot& s) { return rimAt(s, kConfigLeft, 100, 700); }, 120000);
    keepScreenshot(overview, "run_in_window_overview");
    ASSERT_TRUE(rimAt(overview, kConfigLeft, 100, 700)) << "the configuration window is not in the overview";
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));

    // The tick: half the desktop with a title bar; the view shows the whole scene at half
    // the scale, and the desktop's root shows round the window.
    press(kTickX, kTickY);
    EXPECT_EQ(awaitNativeWindow(rig.display(), {kWidth / 2, kHeight / 2, true}), (NativeWindow{kWidth / 2, kHeight / 2, true}));
    Screenshot windowed = awaitShot([](const Screenshot& s) { return rimAt(s, kConfigLeft / 2, 60, 350); }, 60000);
    keepScreenshot(windowed, "run_in_window_half");
    EXPECT_TRUE(rimAt(windowed, kConfigLeft / 2, 60, 350)) << "the view does not show the scene at half the scale";
    EXPECT_EQ(rig.differencesFromRoot(windowed, kWidth / 2 + 20, 0, kWidth, kHeight), 0);

    // Made wider, the window keeps the desktop's shape in the middle: 640 x 400 from x 80,
    // black bars beside it.
    ProcessResult search = runProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Kestrova Player$"});
    ASSERT_EQ(search.status, 0);
    xdotool({"windowsize", search.out.substr(0, search.out.find('\n')), "800", "400"});
    Screenshot wide = awaitShot([](const Screenshot& s) { return rimAt(s, 80 + kConfigLeft / 2, 60, 350); }, 60000);
    keepScreenshot(wide, "run_in_window_wide");
    EXPECT_TRUE(rimAt(wide, 80 + kConfigLeft / 2, 60, 350)) << "the view does not follow the window's size";
    EXPECT_EQ(wide.count(0, 0, 78, 400, 0x000000), 78 * 400);
    EXPECT_EQ(wide.count(722, 0, 800, 400, 0x000000), 78 * 400);

    // The tick clicked in the window brings the full desktop back; clicked again there, the
    // window again.
    press(80 + kTickX / 2, kTickY / 2);
    EXPECT_EQ(awaitNativeWindow(rig.display(), {kWidth, kHeight, false}), (NativeWindow{kWidth, kHeight, false}));
    Screenshot full = awaitShot([](const Screenshot& s) { return rimAt(s, kConfigLeft, 100, 700); }, 60000);
    EXPECT_TRUE(rimAt(full, kConfigLeft, 100, 700)) << "the full desktop's view is not back";
    press(kTickX, kTickY);
    EXPECT_EQ(awaitNativeWindow(rig.display(), {kWidth / 2, kHeight / 2, true}), (NativeWindow{kWidth / 2, kHeight / 2, true}));

    ProcessResult result = rig.stop(120000);
    EXPECT_EQ(result.status, 0) << result.err;
    std::ifstream saved(rig.dataHome() + "Kestrova/kestrova.cfg", std::ios::binary);
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("Run in ms window=True\r\n"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace tarsk::test
