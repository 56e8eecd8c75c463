// The outside libraries' own connection to the X server the program runs on, and the
// error trap that turns an X protocol error (a window that vanished) into a result.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace tarsk::libs {

// The connection, opened on first use from $DISPLAY; nullptr without an X server.
// Callers hold xLock() while they use it.
Display* xDisplay();
std::recursive_mutex& xLock();

// While alive, X errors on the library's connection are recorded instead of ending the
// process; failed() syncs and tells whether any request failed.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    bool failed();

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// True when `window` is an existing window of the connection.
bool windowExists(Display* display, Window window);

Atom atom(Display* display, const char* name);

// The screen's size and its depth as the program sees it: 32 for a 24- or 32-bit root
// visual, otherwise the bits per pixel of the root's depth.
struct ScreenInfo {
    int width = 0, height = 0, depth = 0;
};
ScreenInfo screenInfo(Display* display);

}  // namespace tarsk::libs
