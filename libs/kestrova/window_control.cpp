// Window control on the library's own X connection: finding top-level windows by title,
// style (border or none), size and place, raising, hiding, the minimised state and the
// close protocol. Windows are X window ids; 0 or a vanished window gives the result 0.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <vector>

#include "latin1.h"
#include "program_memory.h"
#include "x_session.h"

using namespace kestrova;
using namespace tarsk::libs;

namespace {

// The styles the program reads and writes, as the design's window styles.
constexpr uint32_t kStyleVisible = 0x10000000;
constexpr uint32_t kStyleCaption = 0x00C00000;
constexpr uint32_t kStylePopup = 0x80000000;
constexpr uint32_t kStyleFramed = 0x00CF0000;  // caption, system menu, thick frame, min/max boxes
constexpr uint32_t kStyleThickFrame = 0x00040000;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr long kMotifDecorationsFlag = 2;

struct Session {
    std::lock_guard<std::recursive_mutex> hold{xLock()};
    Display* display = xDisplay();
};

// The window's title in the program's Latin-1 (WM_NAME is Latin-1 already).
std::string windowTitle(Display* display, Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, atom(display, "_NET_WM_NAME"), 0, 1024, False,
                           atom(display, "UTF8_STRING"), &type, &format, &count, &after, &data) == Success &&
        data && format == 8) {
        title = utf8ToLatin1(std::string(reinterpret_cast<char*>(data), count));
    } else if (char* name = nullptr; XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    if (data) XFree(data);
    return title;
}

// Depth-first over the window tree, parents before children.
Window findTitled(Display* display, Window parent, const std::string& title) {
    Window root, parentOut, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    std::vector<Window> list(children, children + count);
    if (children) XFree(children);
    for (Window child : list)
        if (windowTitle(display, child) == title) return child;
    for (Window child : list)
        if (Window found = findTitled(display, child, title)) return found;
    return 0;
}

bool decorated(Display* display, Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Atom hints = atom(display, "_MOTIF_WM_HINTS");
    bool result = true;
    if (XGetWindowProperty(display, window, hints, 0, 5, False, hints, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count >= 3) {
        auto* fields = reinterpret_cast<long*>(data);
        if (fields[0] & kMotifDecorationsFlag) result = fields[2] != 0;
    }
    if (data) XFree(data);
    return result;
}

void setDecorated(Display* display, Window window, bool on) {
    long fields[5] = {kMotifDecorationsFlag, 0, on ? 1 : 0, 0, 0};
    Atom hints = atom(display, "_MOTIF_WM_HINTS");
    XChangeProperty(display, window, hints, hints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(fields), 5);
}

// The size a window manager lets the window take: fixed at width x height, or (0, 0) any.
void setSizeHints(Display* display, Window window, int width, int height) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long supplied = 0;
    XGetWMNormalHints(display, window, hints, &supplied);
    hints->flags &= ~(PMinSize | PMaxSize);
    if (width > 0 && height > 0) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Runs `change` on an existing window and reports whether the server accepted it.
template <class Change>
int32_t changeWindow(int32_t window, Change change) {
    Session s;
    if (!s.display || !windowExists(s.display, Window(uint32_t(window)))) return 0;
    XErrorTrap trap(s.display);
    change(s.display, Window(uint32_t(window)));
    return trap.failed() ? 0 : 1;
}

}  // namespace

// The first window titled exactly `title`; "" gives the desktop (root) window.
KV_EXPORT int32_t KVFindWindow(const char* title) {
    Session s;
    if (!s.display) return 0;
    Window root = DefaultRootWindow(s.display);
    if (!title || !*title) return int32_t(root);
    XErrorTrap trap(s.display);
    Window found = findTitled(s.display, root, title);
    return trap.failed() ? 0 : int32_t(found);
}

KV_EXPORT int32_t Hide_Window(int32_t window) {
    return changeWindow(window, [](Display* d, Window w) { XUnmapWindow(d, w); });
}

// The window's style: framed or borderless, and visible when it is mapped.
KV_EXPORT int32_t KV_GetWindowLong(int32_t window) {
    Session s;
    if (!s.display || !windowExists(s.display, Window(uint32_t(window)))) return 0;
    Window w = Window(uint32_t(window));
    uint32_t style = decorated(s.display, w) ? kStyleFramed : kStylePopup;
    if (viewable(s.display, w)) style |= kStyleVisible;
    return int32_t(style);
}

// Makes the window borderless, places it at the desktop's corner and sizes it; a window
// manager is told that this is the size the window keeps.
KV_EXPORT int32_t KV_SetWindowLong(int32_t window, int32_t width, int32_t height) {
    if (width < 1 || height < 1) return 0;
    return changeWindow(window, [&](Display* d, Window w) {
        setDecorated(d, w, false);
        setSizeHints(d, w, width, height);
        XMoveResizeWindow(d, w, 0, 0, unsigned(width), unsigned(height));
    });
}

// Applies a style: a caption gives the window its frame, a sizing frame lets the user
// resize it, the visible bit maps it.
KV_EXPORT int32_t KV_SetWindowLong2(int32_t window, int32_t style) {
    return changeWindow(window, [&](Display* d, Window w) {
        setDecorated(d, w, (uint32_t(style) & kStyleCaption) != 0);
        if (uint32_t(style) & kStyleThickFrame) setSizeHints(d, w, 0, 0);
        if (uint32_t(style) & kStyleVisible) XMapWindow(d, w);
    });
}

// Asks the server to repaint the window (and, for the desktop, what lies on it).
KV_EXPORT int32_t UpdateWinWindow(int32_t window) {
    return changeWindow(window, [](Display* d, Window w) { XClearArea(d, w, 0, 0, 0, 0, True); });
}

KV_EXPORT int32_t WinWindowToFront(int32_t window) {
    return changeWindow(window, [](Display* d, Window w) {
        XMapRaised(d, w);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // from an application
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    });
}

// 1 while the window is iconic (its WM_STATE, which the window manager keeps).
KV_EXPORT int32_t IsWindowMinimized(int32_t window) {
    Session s;
    Window w = Window(uint32_t(window));
    if (!s.display || !windowExists(s.display, w)) return 0;
    Atom wmState = atom(s.display, "WM_STATE");
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool iconic = false;
    if (XGetWindowProperty(s.display, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count >= 1)
        iconic = reinterpret_cast<long*>(data)[0] == IconicState;
    if (data) XFree(data);
    return iconic ? 1 : 0;
}

KV_EXPORT int32_t WindowPos(int32_t window, int32_t x, int32_t y) {
    return changeWindow(window, [&](Display* d, Window w) { XMoveWindow(d, w, x, y); });
}

// Makes the window manager's close button ask the program (WM_DELETE_WINDOW) instead
// of killing it, keeping the protocols the window already takes part in; the runtime that
// loaded the library then leaves a close (or the window's loss) to the program, which asks
// KV_CloseRequested each frame.
KV_EXPORT int32_t SetCloseRoutines(int32_t window) {
    if (auto byProgram = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "tarsk_close_by_program"))) byProgram();
    return changeWindow(window, [](Display* d, Window w) {
        Atom deleteWindow = atom(d, "WM_DELETE_WINDOW");
        Atom* protocols = nullptr;
        int count = 0;
        std::vector<Atom> list;
        if (XGetWMProtocols(d, w, &protocols, &count) && protocols) {
            list.assign(protocols, protocols + count);
            XFree(protocols);
        }
        for (Atom a : list)
            if (a == deleteWindow) return;
        list.push_back(deleteWindow);
        XSetWMProtocols(d, w, list.data(), int(list.size()));
    });
}

// 1 once for each close of the program's window since the last call; 0 without a runtime
// that routes closes to the program.
KV_EXPORT int32_t KV_CloseRequested() {
    auto take = reinterpret_cast<int32_t (*)()>(dlsym(RTLD_DEFAULT, "tarsk_take_close_request"));
    return take ? take() : 0;
}
