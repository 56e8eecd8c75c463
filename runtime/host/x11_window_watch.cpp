#include "runtime/host/x11_window_watch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>

namespace tarsk {
namespace {

// The watched window, its loss, and the error handler that was installed before ours.
std::atomic<unsigned long> watched{0};
Display* watchedDisplay = nullptr;
std::atomic<bool> lost{false}, lossReported{false};
XErrorHandler previousHandler = nullptr;

// Errors about the watched window once it is gone (or that say it is gone) are dropped;
// every other error goes to the handler before ours.
int dropErrorsOfLostWindow(Display* display, XErrorEvent* error) {
    bool aboutWindow = watched != 0 && error->resourceid == watched;
    bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if ((aboutWindow && gone) || (lost && (gone || error->error_code == BadMatch))) {
        lost = true;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

void watchHostWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watched = info.info.x11.window;
    watchedDisplay = info.info.x11.display;
    lost = false;
    lossReported = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XErrorHandler before = XSetErrorHandler(dropErrorsOfLostWindow);
    if (before != dropErrorsOfLostWindow) previousHandler = before;
}

void noteHostWindowEvent(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && watched != 0 && x.xdestroywindow.window == watched) lost = true;
}

bool takeHostWindowLoss() { return lost && !lossReported.exchange(true); }

void unwatchHostWindow() {
    if (watchedDisplay) XSync(watchedDisplay, False);
    watchedDisplay = nullptr;
    watched = 0;
}

}  // namespace tarsk
