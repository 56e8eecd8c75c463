/*
 * Opens one X connection per loaded library on first use and serialises access to it through a
 * recursive lock that callers take themselves. XErrorTrap covers a scope of requests by syncing,
 * clearing a shared flag and installing a handler that only sets that flag. failed() syncs again
 * so errors from requests made so far are delivered before the flag is read. The destructor syncs
 * and puts the previous handler back. windowExists builds on the trap, and screenInfo reads the
 * default screen.
 */
#include "x_session.h"

#include <atomic>
#include <mutex>

namespace tarsk::libs {
namespace {

// One flag for every trap in this library: recordError sets it, failed() reads it, and each trap's
// constructor clears it, so a nested trap also clears its outer trap's record.
std::atomic<bool> trappedError{false};

// Opened on first use; each library that links this file has its own, closed when the
// library unloads so that no connection outlives it.
Display* connection = nullptr;
std::once_flag connectionOpened;

// Runs when the library unloads. The once_flag stays set, so xDisplay() would return nullptr
// afterwards rather than open a new connection.
__attribute__((destructor)) void closeConnectionOnUnload() {
    if (connection) XCloseDisplay(connection);
    connection = nullptr;
}

// Xlib ignores the return value. Installing this handler stops the default handler from ending the
// process.
int recordError(Display*, XErrorEvent*) {
    trappedError = true;
    return 0;
}

}  // namespace

std::recursive_mutex& xLock() {
    static std::recursive_mutex lock;
    return lock;
}

Display* xDisplay() {
    // call_once makes concurrent first callers wait for a single open. If XOpenDisplay fails,
    // connection stays nullptr and no later call retries.
    std::call_once(connectionOpened, [] {
        // XInitThreads has to come before any other Xlib call for the connection to be usable from
        // several threads.
        XInitThreads();
        connection = XOpenDisplay(nullptr);
    });
    return connection;
}

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    // Syncing first means errors from earlier requests reach the previous handler and not this
    // trap.
    XSync(display_, False);
    trappedError = false;
    previous_ = XSetErrorHandler(recordError);
}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool XErrorTrap::failed() {
    // The round trip makes the server report errors for every request sent so far before the flag
    // is read.
    XSync(display_, False);
    return trappedError;
}

bool windowExists(Display* display, Window window) {
    if (window == 0) return false;
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    // The && evaluates trap.failed() only when XGetWindowAttributes returned a nonzero status.
    return XGetWindowAttributes(display, window, &attributes) && !trap.failed();
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

ScreenInfo screenInfo(Display* display) {
    ScreenInfo info;
    Screen* screen = DefaultScreenOfDisplay(display);
    info.width = WidthOfScreen(screen);
    info.height = HeightOfScreen(screen);
    int depth = DefaultDepthOfScreen(screen);
    info.depth = depth;
    // Depths 24 and 32 both report 32. Any other depth takes the bits_per_pixel of the pixmap
    // format listing that depth, and keeps the raw depth if no format lists it.
    if (depth == 24 || depth == 32) {
        info.depth = 32;
    } else {
        int count = 0;
        XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth) info.depth = formats[i].bits_per_pixel;
        if (formats) XFree(formats);
    }
    return info;
}

}  // namespace tarsk::libs
