// Event capture for a modal dialog (see dialog_events.h).
#include "runtime/multiplayer/dialog/dialog_events.h"

#include "runtime/host/gx_host.h"

namespace tarsk {
namespace {

constexpr int32_t kIdleWaitMillis = 10;

enum class Kind { Other, Keyboard, Button, Motion, Window };

// What the event is, and the window it names (0 for none).
Kind kindOf(const SDL_Event& event, uint32_t& window) {
    window = 0;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: window = event.key.windowID; return Kind::Keyboard;
        case SDL_TEXTINPUT: window = event.text.windowID; return Kind::Keyboard;
        case SDL_TEXTEDITING: window = event.edit.windowID; return Kind::Keyboard;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: window = event.button.windowID; return Kind::Button;
        case SDL_MOUSEWHEEL: window = event.wheel.windowID; return Kind::Button;
        case SDL_MOUSEMOTION: window = event.motion.windowID; return Kind::Motion;
        case SDL_WINDOWEVENT: window = event.window.windowID; return Kind::Window;
        default: return Kind::Other;
    }
}

}  // namespace

DialogEvents::DialogEvents(SDL_Window* window) : window_(window), windowId_(SDL_GetWindowID(window)) {
    SDL_GetEventFilter(&previousFilter_, &previousData_);
    SDL_SetEventFilter(filter, this);
}

DialogEvents::~DialogEvents() { SDL_SetEventFilter(previousFilter_, previousData_); }

// Runs where events are added: the windows' events come from the program thread's pump;
// events posted from other threads name no window and pass. Keys and buttons are the
// modal dialog's whichever window they name: for a moment after a window appears or
// takes the focus they still name the one before.
int DialogEvents::filter(void* self, SDL_Event* event) {
    auto* events = static_cast<DialogEvents*>(self);
    uint32_t window = 0;
    Kind kind = kindOf(*event, window);
    if (window == events->windowId_ || kind == Kind::Keyboard || kind == Kind::Button) {
        events->kept_.push_back(*event);
        return 0;
    }
    if (kind == Kind::Motion) return 0;
    return events->previousFilter_ ? events->previousFilter_(events->previousData_, event) : 1;
}

bool DialogEvents::pumpHost() {
    gxHost* host = currentHost();
    return !host || host->pumpEvents();
}

void DialogEvents::idle() { SDL_WaitEventTimeout(nullptr, kIdleWaitMillis); }

bool DialogEvents::next(SDL_Event& event) {
    SDL_PumpEvents();
    if (kept_.empty()) return false;
    event = kept_.front();
    kept_.pop_front();
    bool button = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
    if (button && event.button.windowID != windowId_) {
        int pointerX, pointerY, windowX, windowY;
        SDL_GetGlobalMouseState(&pointerX, &pointerY);
        SDL_GetWindowPosition(window_, &windowX, &windowY);
        event.button.windowID = windowId_;
        event.button.x = pointerX - windowX;
        event.button.y = pointerY - windowY;
    }
    return true;
}

}  // namespace tarsk
