// The clipboard: the X CLIPBOARD selection, owned and served by a window of the library's
// own on a connection and thread of its own (Latin-1 to the program, UTF-8 on X). Without
// an X server the text stays within the process.
#include <X11/Xatom.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "latin1.h"
#include "program_memory.h"
#include "x_session.h"

using namespace kestrova;

namespace {

constexpr auto kReplyDeadline = std::chrono::milliseconds(1000);
constexpr long kLongestText = 1 << 20;

class Clipboard {
public:
    ~Clipboard() {
        stopping_ = true;
        if (server_.joinable()) server_.join();
        if (display_) XCloseDisplay(display_);
    }

    void set(const std::string& utf8) {
        std::unique_lock<std::mutex> hold(lock_);
        text_ = utf8;
        if (!connect()) return;
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        // A round trip: the server has made us the owner before another client can ask.
        XSync(display_, False);
    }

    std::string get() {
        std::unique_lock<std::mutex> hold(lock_);
        if (!connect()) return text_;
        // Asked at the server: a SelectionClear may not have been read yet.
        Window owner = XGetSelectionOwner(display_, clipboard_);
        if (owner == window_) return text_;
        if (owner == None) return "";
        replied_ = false;
        reply_.clear();
        XConvertSelection(display_, clipboard_, utf8_, property_, window_, CurrentTime);
        XFlush(display_);
        replyArrived_.wait_for(hold, kReplyDeadline, [this] { return replied_; });
        return reply_;
    }

private:
    // Opens the connection, the window and the serving thread once; false without X.
    bool connect() {
        if (display_) return true;
        if (triedX_) return false;
        triedX_ = true;
        if (!tarsk::libs::xDisplay()) return false;  // also makes Xlib thread-safe
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = tarsk::libs::atom(display_, "CLIPBOARD");
        utf8_ = tarsk::libs::atom(display_, "UTF8_STRING");
        targets_ = tarsk::libs::atom(display_, "TARGETS");
        property_ = tarsk::libs::atom(display_, "KESTROVA_CLIPBOARD");
        XFlush(display_);
        server_ = std::thread([this] { serve(); });
        return true;
    }

    void serve() {
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        while (!stopping_) {
            if (!XPending(display_)) {
                poll(&connection, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            std::lock_guard<std::mutex> hold(lock_);
            if (event.type == SelectionRequest) answer(event.xselectionrequest);
            if (event.type == SelectionNotify) receive(event.xselection);
        }
    }

    // Hands our text to another client: as UTF-8, as Latin-1 (STRING), or the targets.
    void answer(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display_;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property ? request.property : request.target;
        tarsk::libs::XErrorTrap trap(display_);
        if (request.target == targets_) {
            Atom offered[] = {targets_, utf8_, XA_STRING};
            XChangeProperty(display_, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 3);
        } else if (request.target == utf8_ || request.target == XA_STRING) {
            std::string data = request.target == utf8_ ? text_ : tarsk::libs::utf8ToLatin1(text_);
            XChangeProperty(display_, request.requestor, reply.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        } else {
            reply.property = None;
        }
        XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    void receive(const XSelectionEvent& notice) {
        if (notice.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, window_, property_, 0, kLongestText / 4, True, AnyPropertyType, &type,
                                   &format, &count, &left, &data) == Success &&
                data && format == 8) {
                std::string text(reinterpret_cast<char*>(data), count);
                reply_ = type == XA_STRING ? tarsk::libs::latin1ToUtf8(text) : text;
            }
            if (data) XFree(data);
        }
        replied_ = true;
        replyArrived_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable replyArrived_;
    std::string text_, reply_;
    bool replied_ = false, triedX_ = false;
    std::atomic<bool> stopping_{false};
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = None, utf8_ = None, targets_ = None, property_ = None;
    std::thread server_;
};

Clipboard& clipboard() {
    static Clipboard instance;
    return instance;
}

}  // namespace

// The clipboard's text in Latin-1; "" when it holds none.
KV_EXPORT const char* Get_Clipboard() { return stringResult(tarsk::libs::utf8ToLatin1(clipboard().get())); }

// Puts the first `length` bytes of the Latin-1 text on the clipboard (the whole text when
// it is shorter); 1 when something was set, 0 for no text or a negative length.
KV_EXPORT int32_t Set_Clipboard(const char* text, int32_t length) {
    if (!text || length < 0) return 0;
    clipboard().set(tarsk::libs::latin1ToUtf8(std::string(text, strnlen(text, size_t(length)))));
    return 1;
}

// 1 for a letter or digit of Latin-1 (the accented letters too), else 0.
KV_EXPORT int32_t Is_AlphaNumeric(int32_t character) {
    unsigned c = unsigned(character);
    if (c > 255) return 0;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return 1;
    return c >= 0xC0 && c != 0xD7 && c != 0xF7 ? 1 : 0;
}
