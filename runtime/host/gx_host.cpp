/*
 * Runs one SDL-based host at a time: a hidden window, audio, timers, input and the debug monitor.
 * post may be called from other threads. It pushes a registered user event, flags messagePosted
 * and wakes any sleeper. On the program thread, nextEvent pumps the system queue at most once a
 * millisecond unless something was posted, and handle dispatches each event. pumpEvents and
 * waitMillis are the program's loops. While suspended they wait in 10 ms slices, and kMessageEnd
 * makes them return false.
 */
#include "runtime/host/gx_host.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "runtime/host/debug_monitor.h"
#include "runtime/host/fault_translation.h"
#include "runtime/host/host_timers.h"
#include "runtime/host/message_box.h"
#include "runtime/host/virtual_clock.h"
#include "runtime/host/x11_window_watch.h"
#include "runtime/sound/driver/sound_driver.h"

namespace tarsk {
namespace {

// An idle pump only asks the system for new events this often; messages posted
// through gxHost::post are seen at once.
constexpr uint64_t kPumpIntervalNanos = 1'000'000;
// Longest sleep between two looks at the window's events while waiting.
constexpr int32_t kWaitSliceMillis = 10;

// create refuses a second host while this is set.
gxHost* current = nullptr;
// After destruction begins, post ignores messages from other threads.
std::atomic<bool> hostAlive{false};
std::atomic<bool> messagePosted{false};
// The event type is registered once, and later hosts reuse it.
uint32_t hostEventType = 0;

// Wakes a waiting program thread when a message is posted.
std::mutex wakeMutex;
std::condition_variable wakeCondition;
// wakeSignalled is set under wakeMutex before the notify, so a post made just before a wait still
// cuts that wait short. The waiter clears it afterwards.
bool wakeSignalled = false;

uint64_t monotonicNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

void sleepUntilPosted(int32_t milliseconds) {
    std::unique_lock<std::mutex> lock(wakeMutex);
    wakeCondition.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return wakeSignalled; });
    wakeSignalled = false;
}

}  // namespace

gxHost* currentHost() { return current; }

// This counts milliseconds since boot, including time asleep, cut to 32 bits. It wraps about every
// 49.7 days and reads as negative for the second half of each cycle.
int32_t systemMillis() {
    if (virtualClockOn()) return virtualClockMillis();
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    uint64_t millis = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1'000'000u;
    return int32_t(uint32_t(millis));
}

gxHost* gxHost::create(void* instance, std::string arguments, DebugMonitor* monitor) {
    if (current) return nullptr;
    // SDL installs no signal handlers and does not quit when the last window closes. Closing goes
    // through handleClose instead.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) return nullptr;
    if (hostEventType == 0) hostEventType = SDL_RegisterEvents(1);
    current = new gxHost(instance, std::move(arguments), monitor);
    hostAlive.store(true, std::memory_order_release);
    return current;
}

gxHost::gxHost(void* instance, std::string arguments, DebugMonitor* monitor)
    : instance_(instance), arguments_(std::move(arguments)), monitor_(monitor) {
    // Without a display the host still runs: messages, timers and errors on standard error.
    if (startVideo()) {
        // With GL where the video driver has it: the display presents through it.
        window_ = SDL_CreateWindow(" ", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        // If the video driver lacks OpenGL, a plain window is used instead.
        if (!window_) window_ = SDL_CreateWindow(" ", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
        watchHostWindow(window_);
    }
}

gxHost::~gxHost() {
    // Posts stop first, so no other thread pushes events into SDL after SDL_Quit.
    hostAlive.store(false, std::memory_order_release);
    freeLibraries();
    while (!timers_.empty()) freeTimer(*timers_.begin());
    stopAudio();
    if (window_) {
        SDL_DestroyWindow(window_);
        unwatchHostWindow();
    }
    SDL_Quit();
    if (current == this) current = nullptr;
}

SoundDriver* gxHost::startAudio() {
    // Only the first call gets the driver. Later calls get nullptr until stopAudio.
    if (audio_) return nullptr;
    audio_ = SoundDriver::create();
    return audio_.get();
}

void gxHost::stopAudio() { audio_.reset(); }

void gxHost::post(HostMessage message) {
    if (!hostAlive.load(std::memory_order_acquire)) return;
    SDL_Event event{};
    event.type = hostEventType;
    event.user.code = message;
    SDL_PushEvent(&event);
    messagePosted.store(true, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        wakeSignalled = true;
    }
    wakeCondition.notify_all();
}

bool gxHost::nextEvent(SDL_Event& event) {
    if (windowPending_ && programStarted_) {
        windowPending_ = false;
        if (window_) SDL_ShowWindow(window_);
    }
    // Once pumped, the queue is drained one event per call without pumping again. For example, an
    // idle call within 1,000,000 ns of the last pump returns false without touching SDL.
    if (!draining_) {
        uint64_t now = monotonicNanos();
        bool posted = messagePosted.exchange(false, std::memory_order_acq_rel);
        if (!posted && now - lastPumpNanos_ < kPumpIntervalNanos) return false;
        lastPumpNanos_ = now;
        SDL_PumpEvents();
        draining_ = true;
    }
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) return true;
    draining_ = false;
    // A lost window is checked only once a drain has emptied the queue.
    if (takeHostWindowLoss()) handleLoss();
    return false;
}

bool gxHost::waitEvent(SDL_Event& event, int32_t milliseconds) {
    uint64_t deadline = monotonicNanos() + uint64_t(milliseconds) * 1'000'000u;
    for (;;) {
        // Resetting the pump time forces a pump on every pass.
        lastPumpNanos_ = 0;  // look at the system's queue after every sleep
        if (nextEvent(event)) return true;
        uint64_t now = monotonicNanos();
        if (now >= deadline) return false;
        // The sleep is the remaining milliseconds plus one, capped at 10. With 3.4 ms left it
        // sleeps 4 ms; with 25 ms left it sleeps 10.
        sleepUntilPosted(int32_t(std::min<uint64_t>((deadline - now) / 1'000'000u + 1, kWaitSliceMillis)));
    }
}

bool gxHost::pumpEvents() {
    SDL_Event event;
    for (;;) {
        // While suspended and running, this keeps waiting without returning. Once kMessageEnd
        // clears running_, it drains what remains and returns false.
        if (suspended_ && running_) {
            if (!waitEvent(event, kWaitSliceMillis)) continue;
        } else if (!nextEvent(event)) {
            return running_;
        }
        handle(event);
    }
}

bool gxHost::waitMillis(int32_t milliseconds) {
    // The wait itself runs on the real clock; the virtual clock passes its length at the end.
    uint64_t deadline = monotonicNanos() + uint64_t(std::max(milliseconds, 0)) * 1'000'000u;
    SDL_Event event;
    for (;;) {
        if (suspended_ && running_) {
            if (waitEvent(event, kWaitSliceMillis)) handle(event);
            continue;
        }
        if (nextEvent(event)) {
            handle(event);
            continue;
        }
        // running_ is checked only after the queue is empty, so every pending event is handled
        // first.
        if (!running_) return false;
        uint64_t now = monotonicNanos();
        if (now >= deadline) {
            advanceVirtualClock(milliseconds);
            return true;
        }
        sleepUntilPosted(int32_t(std::min<uint64_t>((deadline - now) / 1'000'000u + 1, kWaitSliceMillis)));
        // After each sleep, the next look pumps the system queue.
        lastPumpNanos_ = 0;
    }
}

void gxHost::handle(const SDL_Event& event) {
    // Host messages are handled even while busy_ is set. Only system events are dropped then.
    if (event.type == hostEventType) {
        switch (event.user.code) {
            case kMessageSuspend: pauseProgram(); break;
            case kMessageResume: resumeProgram(); break;
            case kMessageEnd:
                // Clearing the monitor makes later showError and showNotice calls return at once.
                monitor_ = nullptr;
                running_ = false;
                break;
        }
        return;
    }
    if (busy_) return;
    switch (event.type) {
        // A session quit takes the same path as any posted end.
        case SDL_QUIT: post(kMessageEnd); break;  // the session asked the program to end
        case SDL_WINDOWEVENT: handleWindowEvent(event); break;
        case SDL_SYSWMEVENT: noteHostWindowEvent(event); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            if (input_ && !suspended_) input_->windowEvent(event);
            break;
        default: break;
    }
}

void gxHost::handleWindowEvent(const SDL_Event& event) {
    // Events of other windows are ignored.
    if (!window_ || event.window.windowID != SDL_GetWindowID(window_)) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: handleClose(); break;
        case SDL_WINDOWEVENT_EXPOSED:
            if (display_) {
                // When suspension follows focus, resumeWork restores the surfaces, so exposure
                // does not.
                if (!suspendWhileInactive && !display_->restoreSurfaces()) graphicsLost = true;
                if (displayKind == kScaledWindow || displayKind == kWindowed) display_->paint();
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (suspendWhileInactive && !suspended_) suspendWork();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (suspendWhileInactive && suspended_) resumeWork();
            break;
        default: break;
    }
}

void gxHost::handleClose() {
    if (!closePrompt_.empty()) {
        MessageBoxRequest box{title_, closePrompt_, true, true, window_};
        // If showMessageBox returns false, the close is dropped.
        if (!showMessageBox(box)) return;
    }
    // When the program answers closing itself, the request waits for takeCloseRequest instead of
    // ending the program.
    if (closeByProgram_)
        closeRequested_ = true;
    else
        post(kMessageEnd);
}

// A lost window is treated like a close, but with no prompt.
void gxHost::handleLoss() {
    if (closeByProgram_)
        closeRequested_ = true;
    else
        post(kMessageEnd);
}

// Reading the request clears it, so each close is reported once.
bool gxHost::takeCloseRequest() {
    bool requested = closeRequested_;
    closeRequested_ = false;
    return requested;
}

void gxHost::pauseProgram() {
    if (suspended_) return;
    if (displayKind == kFullScreen && window_) {
        SDL_MinimizeWindow(window_);  // the focus loss that follows does the rest
        return;
    }
    suspendWork();
}

void gxHost::resumeProgram() {
    if (!suspended_) return;
    if (displayKind == kFullScreen && window_) {
        SDL_RestoreWindow(window_);
        SDL_RaiseWindow(window_);  // the focus gain that follows does the rest
        return;
    }
    resumeWork();
}

void gxHost::suspendWork() {
    // busy_ makes handle drop system events until the input reset is done.
    busy_ = true;
    if (input_) {
        if (displayKind == kFullScreen && exclusiveInput) input_->setExclusive(false);
        input_->resetStates();
    }
    suspended_ = true;
    busy_ = false;
    applyPointer();
    if (monitor_) monitor_->paused();
}

void gxHost::resumeWork() {
    busy_ = true;
    if (input_) {
        // exclusiveInput is set to whether exclusive input was actually granted.
        if (displayKind == kFullScreen && exclusiveInput) exclusiveInput = input_->setExclusive(true);
        input_->resetStates();
    }
    // Surfaces that cannot be restored on resume set graphicsLost.
    if (suspendWhileInactive && display_ && !display_->restoreSurfaces()) graphicsLost = true;
    suspended_ = false;
    busy_ = false;
    applyPointer();
    if (monitor_) monitor_->resumed();
}

void gxHost::showError(const char* text) {
    // With no monitor, for example after kMessageEnd was handled, the error is not shown and
    // errorShown stays false.
    if (!monitor_) return;
    post(kMessageEnd);
    pauseProgram();
    if (monitor_) monitor_->message(text, true);
    errorShown = true;
}

void gxHost::showNotice(const char* text) {
    if (!monitor_) return;
    post(kMessageEnd);
    pauseProgram();
    if (monitor_) monitor_->message(text, false);
}

void gxHost::logText(const char* text) {
    if (monitor_) monitor_->log(text);
}

void gxHost::setWindowTitle(std::string title, std::string closePrompt) {
    title_ = std::move(title);
    closePrompt_ = std::move(closePrompt);
    if (window_) SDL_SetWindowTitle(window_, title_.c_str());
}

void gxHost::setPointerVisible(bool visible) {
    pointerVisible_ = visible;
    applyPointer();
}

void gxHost::movePointer(int32_t x, int32_t y) {
    if (!window_ || displayKind == kNoDisplay) return;
    if (displayKind == kFullScreen && exclusiveInput) return;
    if (displayKind == kScaledWindow && graphicsWidth > 0 && graphicsHeight > 0) {
        int clientWidth, clientHeight;
        SDL_GetWindowSize(window_, &clientWidth, &clientHeight);
        // Graphics coordinates are scaled to the window's client size in 64 bits. With 640
        // graphics columns and a window 1280 wide, x 100 becomes 200.
        x = int32_t(int64_t(x) * clientWidth / graphicsWidth);
        y = int32_t(int64_t(y) * clientHeight / graphicsHeight);
    }
    SDL_WarpMouseInWindow(window_, x, y);
}

void gxHost::setExclusiveInput(bool exclusive) {
    exclusiveInput = exclusive;
    if (!input_) return;
    // Exclusive input is requested only in full screen. Elsewhere only the flag is stored.
    if (exclusive && displayKind == kFullScreen) exclusiveInput = input_->setExclusive(true);
    input_->resetStates();
}

void gxHost::applyPointer() {
    if (!window_) return;
    // A suspended program always shows the pointer. Otherwise it is hidden in full screen, and in
    // a window when pointerVisible_ is false.
    bool hidden = !suspended_ && (displayKind == kFullScreen || (displayKind != kNoDisplay && !pointerVisible_));
    SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

}  // namespace tarsk

// For the outside libraries a program loads (the executable exports them): the program
// answers closing its window itself, and asks each frame whether it was closed.
extern "C" void tarsk_close_by_program() {
    // Without a host, this does nothing.
    if (tarsk::gxHost* host = tarsk::currentHost()) host->closeByProgram();
}

extern "C" int32_t tarsk_take_close_request() {
    tarsk::gxHost* host = tarsk::currentHost();
    // Without a host, this reports no close.
    return host && host->takeCloseRequest() ? 1 : 0;
}

// The virtual clock's milliseconds, or -1 when the clock is real (for the audio library's
// offline output).
extern "C" int32_t tarsk_virtual_millis() { return tarsk::virtualClockOn() ? tarsk::virtualClockMillis() : -1; }
