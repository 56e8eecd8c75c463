// The window and desktop functions on an X server of their own (run under xvfb-run:
// "Desktop24.*" and "Windows.*" on a 24-bit screen, "Desktop16.*" on a 16-bit one).
#include <gtest/gtest.h>
// After the test framework: Xlib defines None and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "kestrova.h"
#include "tests/kestrova_lib/low_bank.h"
#include "tests/support/process.h"

// Tests the library's Win32-named window, desktop and clipboard functions against a real X server.
// The fixture opens its own Display and is used to set up state and then check it. It paints the
// root window, creates titled windows, sets properties and plays the part of another clipboard
// client. The library calls are then compared with what Xlib reports. Each change is followed by
// XSync, so the server holds the new state before the library is asked about it. The three fixture
// aliases share XTest, so a gtest filter can pick the set of tests that suits the screen depth of
// the server.
extern "C" int32_t GetDesktopWindow();
extern "C" int32_t GetDC(int32_t window);
extern "C" int32_t ReleaseDC(int32_t window, int32_t dc);
extern "C" int32_t GetDeviceCaps(int32_t dc, int32_t index);
extern "C" int32_t ShowWindow(int32_t window, int32_t command);
extern "C" int32_t GetClientRect(int32_t window, int32_t rect_bank);

namespace tarsk::test {
namespace {

class XTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        // A fatal failure in SetUp skips the test body; TearDown still runs, which is why it
        // checks display for null.
        ASSERT_NE(display, nullptr) << "run under xvfb-run";
        width = DisplayWidth(display, 0), height = DisplayHeight(display, 0);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    // Paints the root window with `argb(x, y)` and returns when the server has it.
    void paintRoot(const std::function<uint32_t(int, int)>& argb) {
        Window root = DefaultRootWindow(display);
        int depth = DefaultDepth(display, 0);
        Pixmap pixmap = XCreatePixmap(display, root, unsigned(width), unsigned(height), unsigned(depth));
        // Reading the new pixmap back gives an XImage already in the server's pixel format and
        // depth; its masks are then taken from the default visual.
        XImage* image = XGetImage(display, pixmap, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        Visual* visual = DefaultVisual(display, 0);
        image->red_mask = visual->red_mask, image->green_mask = visual->green_mask, image->blue_mask = visual->blue_mask;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t c = argb(x, y);
                // Each 8-bit channel is scaled into its mask. On a 16-bit screen with red mask
                // 0xF800, 255 gives 0xF800 and 0 gives 0. A value of 128 gives 128 * 0xF800 / 255
                // = 0x7C7C, which is masked to 0x7800 and loses precision.
                unsigned long pixel = ((c >> 16 & 0xFF) * image->red_mask / 255 & image->red_mask) |
                                      ((c >> 8 & 0xFF) * image->green_mask / 255 & image->green_mask) |
                                      ((c & 0xFF) * image->blue_mask / 255 & image->blue_mask);
                XPutPixel(image, x, y, pixel);
            }
        GC gc = XCreateGC(display, pixmap, 0, nullptr);
        XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
        // Setting the root background and clearing the root repaints the whole screen. The
        // background keeps the contents after the pixmap is freed a few lines later.
        XSetWindowBackgroundPixmap(display, root, pixmap);
        XClearWindow(display, root);
        XFreeGC(display, gc);
        XDestroyImage(image);
        XFreePixmap(display, pixmap);
        XSync(display, False);
    }

    void expectGrabbed(const std::function<uint32_t(int, int)>& argb) {
        // The bank holds one 4-byte pixel for every screen pixel, row-major, matching the layout
        // the loop below reads.
        LowBank bank(uint32_t(width * height * 4));
        ASSERT_EQ(Grab_Desktop(bank.handle(), int32_t(bank.size())), 1);
        auto* pixels = reinterpret_cast<const uint32_t*>(bank.bytes());
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[y * width + x] != (0xFF000000u | argb(x, y)) && wrong++ < 3)
                    ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << pixels[y * width + x] << " not "
                                  << (0xFF000000u | argb(x, y));
        EXPECT_EQ(wrong, 0);
    }

    Display* display = nullptr;
    int width = 0, height = 0;
};

using Desktop24 = XTest;
using Desktop16 = XTest;
using Windows = XTest;

// Each pixel gets distinct channel values: (40, 10) gives red 280 & 0xFF = 0x18, green 0x1E and
// blue 0x32. These survive only on a 24-bit screen.
uint32_t gradient(int x, int y) { return uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF) << 8 | uint32_t((x + y) & 0xFF); }

// Channels at 0 or full, which a 16-bit screen keeps exactly.
uint32_t blocks(int x, int y) {
    // The screen is split into 8-pixel tiles and n = column + 3 * row, with the low three bits of
    // n picking the channels. (8, 0) gives n = 1, which is red; (0, 8) gives n = 3, which is red
    // plus green.
    int n = x / 8 + 3 * (y / 8);
    return (n & 1 ? 0xFF0000u : 0) | (n & 2 ? 0xFF00u : 0) | (n & 4 ? 0xFFu : 0);
}

TEST_F(Desktop24, GrabReturnsThePaintedRoot) {
    paintRoot(gradient);
    expectGrabbed(gradient);
}

// Width, height and depth as the program reads them (device capabilities 8, 10, 12).
void expectCapabilities(int width, int height, int depth) {
    int32_t dc = GetDC(GetDesktopWindow());
    EXPECT_EQ(GetDeviceCaps(dc, 8), width);
    EXPECT_EQ(GetDeviceCaps(dc, 10), height);
    EXPECT_EQ(GetDeviceCaps(dc, 12), depth);
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), dc), 1);
}

TEST_F(Desktop24, CapabilitiesReportTheScreenAtDepth32) {
    // The desktop window id is the X root window id itself.
    EXPECT_EQ(uint32_t(GetDesktopWindow()), DefaultRootWindow(display));
    // A 24-bit screen is reported with depth 32 because grabbed pixels are 4 bytes each.
    expectCapabilities(width, height, 32);
}

TEST_F(Desktop16, CapabilitiesReportDepth16) { expectCapabilities(width, height, 16); }

TEST_F(Desktop24, GrabRefusesBanksTooSmallForTheDesktop) {
    LowBank bank(uint32_t(width * height * 4));
    // The size must match width * height * 4 exactly: 4 bytes less is refused, and so is 4 bytes
    // more than the bank really holds.
    EXPECT_EQ(Grab_Desktop(bank.handle(), int32_t(bank.size()) - 4), 0);
    EXPECT_EQ(Grab_Desktop(bank.handle(), int32_t(bank.size()) + 4), 0) << "size beyond the bank";
    EXPECT_EQ(Grab_Desktop(0, 16), 0);
}

TEST_F(Desktop16, GrabScalesAShallowScreenToFullColour) {
    // Stops at once when run on a screen that is not 16-bit, instead of reporting every pixel as
    // wrong.
    ASSERT_EQ(DefaultDepth(display, 0), 16);
    paintRoot(blocks);
    expectGrabbed(blocks);
}

Window titledWindow(Display* display, const char* title) {
    // A 60 by 40 window at (10, 10). WM_NAME is set before mapping, and XSync makes the window
    // visible to other clients before the function returns.
    Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 60, 40, 0, 0, 0);
    XStoreName(display, w, title);
    XMapWindow(display, w);
    XSync(display, False);
    return w;
}

TEST_F(Windows, FindsTheWindowXdotoolFinds) {
    // The process id makes the title unique among windows on a shared server.
    std::string title = "kv find me " + std::to_string(getpid());
    Window w = titledWindow(display, title.c_str());
    // The anchored pattern makes xdotool match the whole title; its output is the window id in
    // decimal, which stoul parses.
    ProcessResult search = runProcess({"/usr/bin/xdotool", "search", "--name", "^" + title + "$"});
    ASSERT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(std::stoul(search.out), w);
    EXPECT_EQ(uint32_t(KVFindWindow(title.c_str())), w);
    EXPECT_EQ(KVFindWindow("no window has this title"), 0);
    Window accented = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    std::string utf8 = "Caf\xC3\xA9 " + std::to_string(getpid());
    // This window's title is set only in _NET_WM_NAME as UTF-8, yet it is found with the Latin-1
    // spelling, so the library converts between the two.
    XChangeProperty(display, accented, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    XSync(display, False);
    EXPECT_EQ(uint32_t(KVFindWindow(("Caf\xE9 " + std::to_string(getpid())).c_str())), accented) << "titles in Latin-1";
    XDestroyWindow(display, accented);
    // An empty title finds the root window.
    EXPECT_EQ(uint32_t(KVFindWindow("")), DefaultRootWindow(display));
    XDestroyWindow(display, w);
}

TEST_F(Windows, StylePlaceAndVisibility) {
    Window w = titledWindow(display, "kv styled");
    int32_t id = int32_t(w);
    constexpr uint32_t kVisible = 0x10000000, kCaption = 0x00C00000;
    // A freshly mapped titled window reports both the visible and the caption bits.
    EXPECT_EQ(uint32_t(KV_GetWindowLong(id)) & (kVisible | kCaption), kVisible | kCaption);

    // Resizing with KV_SetWindowLong also clears the caption bit, which leaves the window
    // borderless.
    ASSERT_EQ(KV_SetWindowLong(id, 200, 120), 1);
    XWindowAttributes a;
    XGetWindowAttributes(display, w, &a);
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 120);
    EXPECT_EQ(uint32_t(KV_GetWindowLong(id)) & kCaption, 0u) << "borderless";

    // Setting the style word puts the caption back; the extra bits 0x000F0000 are passed along
    // with it.
    ASSERT_EQ(KV_SetWindowLong2(id, int32_t(kVisible | kCaption | 0x000F0000)), 1);
    EXPECT_NE(uint32_t(KV_GetWindowLong(id)) & kCaption, 0u);

    ASSERT_EQ(WindowPos(id, 33, 44), 1);
    XSync(display, False);
    Window child;
    int x, y;
    // Translating the window's origin into root coordinates gives the position that WindowPos set.
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 33);
    EXPECT_EQ(y, 44);

    EXPECT_EQ(Hide_Window(id), 1);
    EXPECT_EQ(uint32_t(KV_GetWindowLong(id)) & kVisible, 0u);
    EXPECT_EQ(WinWindowToFront(id), 1);
    EXPECT_NE(uint32_t(KV_GetWindowLong(id)) & kVisible, 0u);
    EXPECT_EQ(UpdateWinWindow(id), 1);
    EXPECT_EQ(AppIcon(id), 1);
    EXPECT_EQ(SetCloseRoutines(id), 1);
    // Calling it twice must still leave WM_DELETE_WINDOW in WM_PROTOCOLS just once, not twice.
    EXPECT_EQ(SetCloseRoutines(id), 1);
    Atom* protocols;
    int count;
    ASSERT_TRUE(XGetWMProtocols(display, w, &protocols, &count));
    EXPECT_EQ(count, 1) << "WM_DELETE_WINDOW once";
    XFree(protocols);
    XDestroyWindow(display, w);
}

bool mapped(Display* display, Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(display, w, &a);
    // IsViewable requires the window and all of its ancestors to be mapped, which is not the same
    // as merely having been mapped.
    return a.map_state == IsViewable;
}

TEST_F(Windows, ShowWindowHidesAndShows) {
    Window w = titledWindow(display, "kv shown");
    // ShowWindow returns whether the window was visible before the call: 1 when hiding a shown
    // window, 0 when showing a hidden one, and 0 for a destroyed window.
    EXPECT_EQ(ShowWindow(int32_t(w), 0), 1) << "was visible";
    EXPECT_FALSE(mapped(display, w));
    EXPECT_EQ(ShowWindow(int32_t(w), 5), 0) << "was hidden";
    EXPECT_TRUE(mapped(display, w));
    XDestroyWindow(display, w);
    XSync(display, False);
    EXPECT_EQ(ShowWindow(int32_t(w), 5), 0);
}

// The size limits a window manager reads: "min max" ("any" when there are none).
std::string sizeLimits(Display* display, Window w) {
    XSizeHints hints{};
    long supplied = 0;
    // A window with no WM_NORMAL_HINTS, or with neither size flag set, has no limits. Otherwise
    // "200x120 200x120" means the minimum and maximum are equal, so the size is fixed.
    if (!XGetWMNormalHints(display, w, &hints, &supplied) || !(hints.flags & (PMinSize | PMaxSize))) return "any";
    return std::to_string(hints.min_width) + "x" + std::to_string(hints.min_height) + " " + std::to_string(hints.max_width) +
           "x" + std::to_string(hints.max_height);
}

TEST_F(Windows, SizedBorderlessWindowsKeepTheirSizeAndASizingFrameFreesIt) {
    Window w = titledWindow(display, "kv limits");
    int32_t id = int32_t(w);
    ASSERT_EQ(KV_SetWindowLong(id, 200, 120), 1);
    // A borderless window with a set size gets equal minimum and maximum sizes, so a window
    // manager cannot resize it.
    EXPECT_EQ(sizeLimits(display, w), "200x120 200x120");
    ASSERT_EQ(KV_SetWindowLong2(id, int32_t(0x10000000 | 0x00C00000)), 1);
    EXPECT_EQ(sizeLimits(display, w), "200x120 200x120") << "a caption alone keeps the size";
    // Adding 0x00040000 to the style removes the limits entirely.
    ASSERT_EQ(KV_SetWindowLong2(id, int32_t(0x10000000 | 0x00C00000 | 0x00040000)), 1);
    EXPECT_EQ(sizeLimits(display, w), "any");
    XDestroyWindow(display, w);
}

TEST_F(Windows, ClientRectFollowsTheWindowsSize) {
    Window w = titledWindow(display, "kv client");
    ASSERT_EQ(KV_SetWindowLong(int32_t(w), 160, 100), 1);
    // The rect is four int32 values: left, top, right and bottom. 12 bytes is one value short.
    LowBank rect(16), small(12);
    ASSERT_EQ(GetClientRect(int32_t(w), rect.handle()), 1);
    const auto* fields = reinterpret_cast<const int32_t*>(rect.bytes());
    EXPECT_EQ((std::vector<int32_t>{fields[0], fields[1], fields[2], fields[3]}), (std::vector<int32_t>{0, 0, 160, 100}));
    EXPECT_EQ(GetClientRect(int32_t(w), small.handle()), 0) << "a bank too small for four values";
    XDestroyWindow(display, w);
    XSync(display, False);
    EXPECT_EQ(GetClientRect(int32_t(w), rect.handle()), 0);
}

TEST_F(Windows, MinimisedStateComesFromWmState) {
    Window w = titledWindow(display, "kv iconic");
    EXPECT_EQ(IsWindowMinimized(int32_t(w)), 0);
    Atom wmState = XInternAtom(display, "WM_STATE", False);
    long state[2] = {IconicState, 0};
    // WM_STATE is written by hand in the place of a window manager. Format 32 data is passed as
    // longs, and the first value is the state.
    XChangeProperty(display, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
    XSync(display, False);
    EXPECT_EQ(IsWindowMinimized(int32_t(w)), 1);
    XDestroyWindow(display, w);
    XSync(display, False);
}

TEST_F(Windows, VanishedWindowsGiveFailureResults) {
    Window w = titledWindow(display, "kv gone");
    XDestroyWindow(display, w);
    XSync(display, False);
    int32_t id = int32_t(w);
    // All the calls run while the list is built, before any result is checked; each must return 0
    // for the destroyed window and for window 0.
    for (int32_t result : {Hide_Window(id), KV_GetWindowLong(id), KV_SetWindowLong(id, 10, 10), KV_SetWindowLong2(id, 0),
                           UpdateWinWindow(id), WinWindowToFront(id), IsWindowMinimized(id), WindowPos(id, 1, 1),
                           SetCloseRoutines(id), AppIcon(id), Hide_Window(0)})
        EXPECT_EQ(result, 0);
}

// Another client's view of the clipboard: what a request for CLIPBOARD as `target` gives.
std::string clipboardAs(Display* display, const char* target) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom property = XInternAtom(display, "TEST_CLIPBOARD", False);
    // Asks the CLIPBOARD owner to convert the selection to target and put the result in
    // TEST_CLIPBOARD on a hidden 1 by 1 window.
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, target, False), property,
                      window, CurrentTime);
    std::string text = "(no reply)";
    // Polls up to 200 times, 10 ms apart. The result is "(no reply)" if no SelectionNotify comes,
    // and "(refused)" when the reply names no property.
    for (int tries = 0; tries < 200; ++tries) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            text = "(refused)";
            Atom type;
            int format;
            unsigned long count, left;
            unsigned char* data = nullptr;
            // Reading with delete set to True removes the property after reading, so the next
            // request starts clean.
            if (event.xselection.property != None &&
                XGetWindowProperty(display, window, property, 0, 1024, True, AnyPropertyType, &type, &format, &count,
                                   &left, &data) == Success && data)
                text = std::string(reinterpret_cast<char*>(data), count);
            if (data) XFree(data);
            break;
        }
        usleep(10000);
    }
    XDestroyWindow(display, window);
    return text;
}

TEST_F(Windows, ClipboardIsTheXSelectionBothWays) {
    // Latin-1 in the program, UTF-8 (or Latin-1 as STRING) for other clients; the length cuts.
    ASSERT_EQ(Set_Clipboard("caf\xe9 ol\xe9 and more", 8), 1);
    EXPECT_EQ(clipboardAs(display, "UTF8_STRING"), "caf\xc3\xa9 ol\xc3\xa9");
    EXPECT_EQ(clipboardAs(display, "STRING"), "caf\xe9 ol\xe9");
    EXPECT_EQ(clipboardAs(display, "PIXMAP"), "(refused)");
    EXPECT_EQ(std::string(Get_Clipboard()), "caf\xe9 ol\xe9");
    // A negative length is refused and leaves the previous clipboard text in place.
    EXPECT_EQ(Set_Clipboard("ignored", -1), 0);
    EXPECT_EQ(std::string(Get_Clipboard()), "caf\xe9 ol\xe9");
    // Another client takes the selection: its text comes back in Latin-1.
    Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, owner, CurrentTime);
    XSync(display, False);  // the server has the new owner before the library asks it
    // Acts as the new owner: it answers one SelectionRequest with UTF-8 text written in the
    // requested target, and then sends SelectionNotify to the requestor.
    std::thread server([&] {
        for (int tries = 0; tries < 300; ++tries) {
            XEvent event;
            if (XCheckTypedWindowEvent(display, owner, SelectionRequest, &event)) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                std::string text = "na\xc3\xafve \xe2\x82\xac";
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.property = request.property;
                reply.time = request.time;
                XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(display);
                return;
            }
            usleep(10000);
        }
    });
    // Get_Clipboard waits for the owner's reply, so the helper thread must already be running.
    std::string got = Get_Clipboard();
    server.join();
    // The text comes back as Latin-1: the accented letter becomes one byte, and the character that
    // has no Latin-1 form becomes '?'.
    EXPECT_EQ(got, "na\xefve ?");
    XDestroyWindow(display, owner);
}

}  // namespace
}  // namespace tarsk::test
