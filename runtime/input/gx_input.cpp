/*
 * Turns SDL input into gxDevice states for the keyboard, the mouse and each joystick. windowEvent
 * updates keyboard and mouse from SDL events, while updateKeyboardAndMouse only pumps the host's
 * events. Joysticks are sampled on demand when joystick(port) is asked, at most once per few
 * milliseconds. Mouse positions are mapped from window pixels into graphics coordinates by display
 * kind. Exclusive input switches SDL to relative motion with a keyboard grab. Construction opens
 * every joystick SDL can open and applies exclusive mode for full screen; destruction undoes both.
 */
#include "runtime/input/gx_input.h"

#include <algorithm>
#include <cmath>

#include "runtime/host/gx_host.h"
#include "runtime/input/key_characters.h"
#include "runtime/input/scan_codes.h"

namespace tarsk {
namespace {

// A joystick is re-read only if at least 3 ms passed since its last poll, so a burst of commands
// shares one sample.
constexpr uint32_t kJoystickPollMillis = 3;
// Units added to mouse axis 2 per wheel notch; input_module divides by 120 to get notches back.
constexpr float kWheelNotch = 120.0f;

// Left, right and middle map to codes 1, 2 and 3. Any other button gives 0 and is ignored by the
// callers.
int32_t mouseButton(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 0;
    }
}

float axisValue(SDL_Joystick* joystick, int axis) {
    if (axis >= SDL_JoystickNumAxes(joystick)) return 0.0f;  // an axis the device lacks rests centred
    // Maps -32768..32767 onto -1..1. For example, -32768 gives -1, 32767 gives 1, and 0 gives
    // 1/65535, about 0.0000153.
    return (float(SDL_JoystickGetAxis(joystick, axis)) + 32768.0f) / 65535.0f * 2.0f - 1.0f;
}

float hatDegrees(SDL_Joystick* joystick) {
    // Only the first hat is read. No hat, or a centred or unlisted position, gives -1.
    if (SDL_JoystickNumHats(joystick) < 1) return -1.0f;
    switch (SDL_JoystickGetHat(joystick, 0)) {
        case SDL_HAT_UP: return 0.0f;
        case SDL_HAT_RIGHTUP: return 45.0f;
        case SDL_HAT_RIGHT: return 90.0f;
        case SDL_HAT_RIGHTDOWN: return 135.0f;
        case SDL_HAT_DOWN: return 180.0f;
        case SDL_HAT_LEFTDOWN: return 225.0f;
        case SDL_HAT_LEFT: return 270.0f;
        case SDL_HAT_LEFTUP: return 315.0f;
        default: return -1.0f;
    }
}

}  // namespace

gxInput::gxInput(gxHost& host) : host_(host) {
    // Lets joysticks keep reporting while the window lacks focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            SDL_Joystick* handle = SDL_JoystickOpen(index);
            if (!handle) continue;  // a joystick that cannot be opened is left out
            // Type 1 for game controllers, 2 for any other joystick; a missing port reads as 0 in
            // joystickType.
            int32_t type = SDL_JoystickGetType(handle) == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? 1 : 2;
            // lastPoll starts at 0, so the first request normally polls at once.
            joysticks_.push_back(std::make_unique<Joystick>(Joystick{handle, type, 0, {}}));
        }
    }
    // Exclusive input is applied only in full screen. The host's flag is overwritten with whether
    // SDL actually accepted it.
    if (host_.displayKind == kFullScreen && host_.exclusiveInput) host_.exclusiveInput = setExclusive(true);
    resetStates();
}

gxInput::~gxInput() {
    // Relative mode and the keyboard grab are released before the joysticks close.
    setExclusive(false);
    for (auto& joystick : joysticks_) SDL_JoystickClose(joystick->handle);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void gxInput::updateKeyboardAndMouse() { host_.pumpEvents(); }

gxDevice* gxInput::joystick(int32_t port) {
    if (port < 0 || port >= joystickCount()) return nullptr;
    Joystick& joystick = *joysticks_[size_t(port)];
    uint32_t now = SDL_GetTicks();
    // Unsigned subtraction keeps this interval right across SDL_GetTicks wrap-around.
    if (now - joystick.lastPoll >= kJoystickPollMillis) {
        joystick.lastPoll = now;
        poll(joystick);
    }
    return &joystick.device;
}

int32_t gxInput::joystickType(int32_t port) const {
    return port >= 0 && port < joystickCount() ? joysticks_[size_t(port)]->type : 0;
}

void gxInput::flushJoysticks() {
    for (auto& joystick : joysticks_) joystick->device.flush();
}

void gxInput::poll(Joystick& joystick) {
    // Refreshes SDL's joystick state directly, so the values read below are current.
    SDL_JoystickUpdate();
    SDL_Joystick* handle = joystick.handle;
    gxDevice& device = joystick.device;
    // Axes 0..4: x, y, z and the two sliders; 5..7: the three rotations; 8: the hat.
    const int platformAxis[8] = {0, 1, 2, 6, 7, 3, 4, 5};
    // Slot i reads SDL axis platformAxis[i]. For example, slot 5 (the first rotation) reads SDL
    // axis 3. Axes the device lacks read 0.
    for (int slot = 0; slot < 8; ++slot) device.setAxis(slot, axisValue(handle, platformAxis[slot]));
    device.setAxis(8, hatDegrees(handle));
    // Buttons become codes 1..31, so code 0 stays free as the empty-queue result of nextCode.
    int buttons = std::min(SDL_JoystickNumButtons(handle), 31);
    for (int button = 0; button < buttons; ++button)
        device.setButton(button + 1, SDL_JoystickGetButton(handle, button) != 0);
}

void gxInput::moveTo(int32_t x, int32_t y) {
    mouse_.setAxis(0, float(x));
    mouse_.setAxis(1, float(y));
    // The axes are set directly, so MouseX and MouseY read the target at once.
    host_.movePointer(x, y);
}

void gxInput::resetStates() {
    keyboard_.reset();
    mouse_.reset();
    for (auto& joystick : joysticks_) joystick->device.reset();
}

bool gxInput::setExclusive(bool exclusive) {
    SDL_Window* window = host_.window();
    // Relative mode must succeed before the keyboard is grabbed. On failure exclusive_ stays false
    // and false is returned.
    if (exclusive && !exclusive_ && window) {
        exclusive_ = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
        if (exclusive_) SDL_SetWindowKeyboardGrab(window, SDL_TRUE);
    } else if (!exclusive && exclusive_) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        // The window may already be gone, in which case only relative mode is dropped.
        if (window) SDL_SetWindowKeyboardGrab(window, SDL_FALSE);
        exclusive_ = false;
    }
    return exclusive_;
}

void gxInput::windowEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            // Auto-repeat is ignored, so holding a key counts one hit and queues one code. The
            // modifiers held at that moment travel with the code.
            if (!event.key.repeat)
                keyboard_.keyDown(scanCodeOf(event.key.keysym.scancode), heldModifiers(keyboard_));
            break;
        case SDL_KEYUP: keyboard_.keyUp(scanCodeOf(event.key.keysym.scancode)); break;
        case SDL_MOUSEMOTION: mouseMoved(event.motion); break;
        case SDL_MOUSEBUTTONDOWN:
            if (int32_t button = mouseButton(event.button.button)) {
                mouse_.keyDown(button);
                // Capture keeps button-up events coming when a drag leaves the window. It is
                // dropped once none of the three buttons is down.
                SDL_CaptureMouse(SDL_TRUE);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (int32_t button = mouseButton(event.button.button)) {
                mouse_.keyUp(button);
                if (!mouse_.isDown(1) && !mouse_.isDown(2) && !mouse_.isDown(3)) SDL_CaptureMouse(SDL_FALSE);
            }
            break;
        case SDL_MOUSEWHEEL: {
            // Flipped wheels report y inverted, and negating keeps "up" positive. Axis 2
            // accumulates 120 per notch until a reset.
            int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            mouse_.setAxis(2, mouse_.axis(2) + float(notches) * kWheelNotch);
            break;
        }
        default: break;
    }
}

void gxInput::mouseMoved(const SDL_MouseMotionEvent& motion) {
    int32_t width = host_.graphicsWidth, height = host_.graphicsHeight;
    // Without a display or a positive graphics size, the stored position is left as it was.
    if (host_.displayKind == kNoDisplay || width <= 0 || height <= 0) return;
    float x, y;
    if (exclusive_) {
        // Relative motion adds to the last position and is clamped to the graphics area below.
        x = mouse_.axis(0) + float(motion.xrel);
        y = mouse_.axis(1) + float(motion.yrel);
    } else {
        int clientWidth = width, clientHeight = height;
        if (SDL_Window* window = host_.window()) SDL_GetWindowSize(window, &clientWidth, &clientHeight);
        x = float(motion.x);
        y = float(motion.y);
        if (host_.displayKind == kScaledWindow) {
            // Scales window pixels to graphics pixels. For example, a 1280-wide client, 640-wide
            // graphics and motion.x 1000 give 500. int64_t keeps the product from overflowing.
            x = float(int64_t(motion.x) * width / std::max(clientWidth, 1));
            y = float(int64_t(motion.y) * height / std::max(clientHeight, 1));
        } else if (host_.displayKind == kFullScreen) {
            // The picture is letterboxed into the desktop-sized window; the position is not clamped.
            float scale = std::min(float(clientWidth) / float(width), float(clientHeight) / float(height));
            // Subtracts the border and divides by the scale. For example, a 1920x1080 client with
            // 640x480 graphics gives scale 2.25 and a 240-pixel left border, so x 1000 becomes
            // floor(760/2.25) = 337.
            x = std::floor((float(motion.x) - (float(clientWidth) - float(width) * scale) / 2) / scale);
            y = std::floor((float(motion.y) - (float(clientHeight) - float(height) * scale) / 2) / scale);
            mouse_.setAxis(0, x);
            mouse_.setAxis(1, y);
            return;
        }
    }
    // Windowed and exclusive positions are kept within 0..width-1 and 0..height-1.
    mouse_.setAxis(0, std::clamp(x, 0.0f, float(width - 1)));
    mouse_.setAxis(1, std::clamp(y, 0.0f, float(height - 1)));
}

std::string gxInput::systemProperty(std::string_view name) {
    // "directinput7" yields this object's address as decimal text; every other name gives an empty
    // string.
    return name == "directinput7" ? std::to_string(reinterpret_cast<uintptr_t>(this)) : "";
}

}  // namespace tarsk
