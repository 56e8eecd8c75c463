// user32 stand-in: the desktop window, device contexts, showing windows, their client size
// and the states of the lock keys, on X.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include "program_bank.h"
#include "win32_export.h"
#include "x_session.h"

using namespace tarsk::libs;

namespace {

// The one device context there is: the screen's.
constexpr int32_t kScreenContext = 1;

enum ShowCommand { Hide = 0, ShowNormal = 1, ShowMinimized = 2, Maximize = 3, ShowNoActivate = 4, Show = 5,
                   Minimize = 6, ShowMinNoActive = 7, ShowNa = 8, Restore = 9, ShowDefault = 10 };

}  // namespace

WIN32_EXPORT int32_t GetDesktopWindow() {
    std::lock_guard<std::recursive_mutex> hold(xLock());
    Display* display = xDisplay();
    return display ? int32_t(DefaultRootWindow(display)) : 0;
}

WIN32_EXPORT int32_t GetDC(int32_t) { return kScreenContext; }
WIN32_EXPORT int32_t ReleaseDC(int32_t, int32_t dc) { return dc == kScreenContext ? 1 : 0; }

// Hides, shows, raises or minimises the window; 1 when it was visible before, 0 when it
// was not (or does not exist).
WIN32_EXPORT int32_t ShowWindow(int32_t window, int32_t command) {
    std::lock_guard<std::recursive_mutex> hold(xLock());
    Display* display = xDisplay();
    Window w = Window(uint32_t(window));
    if (!display || !windowExists(display, w)) return 0;
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, w, &attributes);
    bool wasVisible = attributes.map_state == IsViewable;
    switch (command) {
        case Hide: XUnmapWindow(display, w); break;
        case ShowMinimized:
        case Minimize:
        case ShowMinNoActive: XIconifyWindow(display, w, DefaultScreen(display)); break;
        case ShowNoActivate:
        case ShowNa: XMapWindow(display, w); break;
        default: XMapRaised(display, w); break;
    }
    return wasVisible ? 1 : 0;
}

// The window's client rectangle (left 0, top 0, right = width, bottom = height) into a
// bank of four int32; 0 for a missing window or a bank smaller than 16 bytes.
WIN32_EXPORT int32_t GetClientRect(int32_t window, int32_t rect_bank) {
    BankView rect(rect_bank);
    if (!rect.holds(0, 16)) return 0;
    std::lock_guard<std::recursive_mutex> hold(xLock());
    Display* display = xDisplay();
    Window w = Window(uint32_t(window));
    if (!display || !windowExists(display, w)) return 0;
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, w, &attributes) || trap.failed()) return 0;
    rect.writeInt(0, 0);
    rect.writeInt(4, 0);
    rect.writeInt(8, attributes.width);
    rect.writeInt(12, attributes.height);
    return 1;
}

// The toggle state of Caps Lock (20), Num Lock (144) and Scroll Lock (145) from the X
// keyboard's indicators: 1 when on; 0 for other keys or without an X server.
WIN32_EXPORT int32_t GetKeyState(int32_t key) {
    const char* name = nullptr;
    switch (key) {
        case 20: name = "Caps Lock"; break;
        case 144: name = "Num Lock"; break;
        case 145: name = "Scroll Lock"; break;
        default: return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(xLock());
    Display* display = xDisplay();
    if (!display) return 0;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom(display, name), nullptr, &on, nullptr, nullptr)) return 0;
    return on ? 1 : 0;
}
