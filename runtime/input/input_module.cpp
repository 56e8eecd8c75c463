// The input commands: keyboard, mouse and joysticks.
#include <cmath>
#include <optional>

#include "runtime/host/gx_host.h"
#include "runtime/host/registry.h"
#include "runtime/host/runtime_error.h"
#include "runtime/input/gx_input.h"
#include "runtime/input/key_characters.h"

using namespace tarsk;

namespace {

// The Wait commands check for input, then wait 20 ms through the host before trying again.
constexpr int32_t kWaitStepMillis = 20;
// A third of full deflection. For example, 0.2 reads as direction 0 and -0.5 as -1.
constexpr float kDirectionThreshold = 0.33333334f;

// Set by input_create and cleared by input_destroy; the commands dereference it unchecked, so they
// must run between the two.
gxInput* input = nullptr;
// Where the speeds were last read. The pointer starts wherever it is, so its first reading
// measures from there; the wheel starts at 0.
std::optional<int32_t> lastMouseX, lastMouseY;
std::optional<int32_t> lastMouseZ = 0;

// With no earlier reading the speed is 0. For example, an unset last with now 100 gives 0 and
// stores 100, and a next reading of 130 gives 30.
int32_t speed(std::optional<int32_t>& last, int32_t now) {
    int32_t moved = now - last.value_or(now);
    last = now;
    return moved;
}

gxDevice& keyboard() {
    // Pumps pending events before every read, so each command sees input up to the call.
    input->updateKeyboardAndMouse();
    return input->keyboard();
}

gxDevice& mouse() {
    input->updateKeyboardAndMouse();
    return input->mouse();
}

float joystickAxis(int32_t port, int32_t axis) {
    // A port without a joystick reads as 0 on every axis.
    gxDevice* joystick = input->joystick(port);
    return joystick ? joystick->axis(axis) : 0.0f;
}

int32_t direction(float value) { return value < -kDirectionThreshold ? -1 : value > kDirectionThreshold ? 1 : 0; }

// Waits until next() gives a non-zero code; ends the program when the window closes.
template <class Next>
int32_t waitFor(Next next) {
    for (;;) {
        // next is tried before any wait, so input already queued returns at once.
        if (int32_t code = next()) return code;
        if (!currentHost()->waitMillis(kWaitStepMillis)) endProgram();
    }
}

// Divides by 120 (0.008333334) and truncates toward zero. For example, three notches up are 360
// and read as 3.
int32_t mouseZ() { return int32_t(mouse().axis(2) * 0.008333334f); }

}  // namespace

extern "C" {

int32_t _fkeydown(int32_t key) { return keyboard().isDown(key) ? 1 : 0; }
int32_t _fkeyhit(int32_t key) { return keyboard().takeHits(key); }
int32_t _fgetkey() {
    int32_t code;
    // Only the character is returned; the scan code written to code is dropped.
    return nextCharacter(keyboard(), code);
}
int32_t _fwaitkey() {
    return waitFor([] {
        int32_t code;
        return nextCharacter(keyboard(), code);  // codes without a character are consumed
    });
}
void _fflushkeys() { keyboard().flush(); }

int32_t _fmousedown(int32_t button) { return mouse().isDown(button) ? 1 : 0; }
int32_t _fmousehit(int32_t button) { return mouse().takeHits(button); }
int32_t _fgetmouse() { return mouse().nextCode(); }
int32_t _fwaitmouse() {
    return waitFor([] { return mouse().nextCode(); });
}
// The float axis is truncated to an integer pixel.
int32_t _fmousex() { return int32_t(mouse().axis(0)); }
int32_t _fmousey() { return int32_t(mouse().axis(1)); }
int32_t _fmousez() { return mouseZ(); }
int32_t _fmousexspeed() { return speed(lastMouseX, int32_t(mouse().axis(0))); }
int32_t _fmouseyspeed() { return speed(lastMouseY, int32_t(mouse().axis(1))); }
int32_t _fmousezspeed() { return speed(lastMouseZ, mouseZ()); }
void _fflushmouse() { mouse().flush(); }
void _fmovemouse(int32_t x, int32_t y) {
    // Makes the next speed reading measure only motion after the move, not the jump itself.
    lastMouseX = x;
    lastMouseY = y;
    input->moveTo(x, y);
}

int32_t _fjoytype(int32_t port) { return input->joystickType(port); }
int32_t _fjoydown(int32_t button, int32_t port) {
    gxDevice* joystick = input->joystick(port);
    return joystick && joystick->isDown(button) ? 1 : 0;
}
int32_t _fjoyhit(int32_t button, int32_t port) {
    gxDevice* joystick = input->joystick(port);
    return joystick ? joystick->takeHits(button) : 0;
}
int32_t _fgetjoy(int32_t port) {
    gxDevice* joystick = input->joystick(port);
    return joystick ? joystick->nextCode() : 0;
}
int32_t _fwaitjoy(int32_t port) {
    // A missing port returns 0 at once instead of waiting forever.
    if (!input->joystick(port)) return 0;
    // Each try calls joystick(port), which also re-polls the device at most every 3 ms.
    return waitFor([port] { return input->joystick(port)->nextCode(); });
}
float _fjoyx(int32_t port) { return joystickAxis(port, 0); }
float _fjoyy(int32_t port) { return joystickAxis(port, 1); }
float _fjoyz(int32_t port) { return joystickAxis(port, 2); }
float _fjoyu(int32_t port) { return joystickAxis(port, 3); }
float _fjoyv(int32_t port) { return joystickAxis(port, 4); }
// The rotation axes run from -1 to 1, so these read from -180 to 180 degrees.
float _fjoypitch(int32_t port) { return joystickAxis(port, 5) * 180.0f; }
float _fjoyyaw(int32_t port) { return joystickAxis(port, 6) * 180.0f; }
float _fjoyroll(int32_t port) { return joystickAxis(port, 7) * 180.0f; }
// Hat degrees come in steps of 45 from 0 to 315, or -1 when centred or absent.
int32_t _fjoyhat(int32_t port) { return int32_t(joystickAxis(port, 8)); }
int32_t _fjoyxdir(int32_t port) { return direction(joystickAxis(port, 0)); }
int32_t _fjoyydir(int32_t port) { return direction(joystickAxis(port, 1)); }
int32_t _fjoyzdir(int32_t port) { return direction(joystickAxis(port, 2)); }
int32_t _fjoyudir(int32_t port) { return direction(joystickAxis(port, 3)); }
int32_t _fjoyvdir(int32_t port) { return direction(joystickAxis(port, 4)); }
void _fflushjoy() { input->flushJoysticks(); }

void _fenabledirectinput(int32_t enable) { currentHost()->setExclusiveInput(enable != 0); }
int32_t _fdirectinputenabled() { return currentHost()->exclusiveInput ? 1 : 0; }
}

namespace tarsk {

// Casts each entry point to the untyped pointer add expects.
#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void input_link(Registrar add) {
    ADD("%KeyDown%key", _fkeydown);
    ADD("%KeyHit%key", _fkeyhit);
    ADD("%GetKey", _fgetkey);
    ADD("%WaitKey", _fwaitkey);
    ADD("FlushKeys", _fflushkeys);
    ADD("%MouseDown%button", _fmousedown);
    ADD("%MouseHit%button", _fmousehit);
    ADD("%GetMouse", _fgetmouse);
    ADD("%WaitMouse", _fwaitmouse);
    // MouseWait and JoyWait are second names bound to the same functions as WaitMouse and WaitJoy.
    ADD("%MouseWait", _fwaitmouse);
    ADD("%MouseX", _fmousex);
    ADD("%MouseY", _fmousey);
    ADD("%MouseZ", _fmousez);
    ADD("%MouseXSpeed", _fmousexspeed);
    ADD("%MouseYSpeed", _fmouseyspeed);
    ADD("%MouseZSpeed", _fmousezspeed);
    ADD("FlushMouse", _fflushmouse);
    ADD("MoveMouse%x%y", _fmovemouse);
    ADD("%JoyType%port=0", _fjoytype);
    ADD("%JoyDown%button%port=0", _fjoydown);
    ADD("%JoyHit%button%port=0", _fjoyhit);
    ADD("%GetJoy%port=0", _fgetjoy);
    ADD("%WaitJoy%port=0", _fwaitjoy);
    ADD("%JoyWait%port=0", _fwaitjoy);
    ADD("#JoyX%port=0", _fjoyx);
    ADD("#JoyY%port=0", _fjoyy);
    ADD("#JoyZ%port=0", _fjoyz);
    ADD("#JoyU%port=0", _fjoyu);
    ADD("#JoyV%port=0", _fjoyv);
    ADD("#JoyPitch%port=0", _fjoypitch);
    ADD("#JoyYaw%port=0", _fjoyyaw);
    ADD("#JoyRoll%port=0", _fjoyroll);
    ADD("%JoyHat%port=0", _fjoyhat);
    ADD("%JoyXDir%port=0", _fjoyxdir);
    ADD("%JoyYDir%port=0", _fjoyydir);
    ADD("%JoyZDir%port=0", _fjoyzdir);
    ADD("%JoyUDir%port=0", _fjoyudir);
    ADD("%JoyVDir%port=0", _fjoyvdir);
    ADD("FlushJoy", _fflushjoy);
    ADD("EnableDirectInput%enable", _fenabledirectinput);
    ADD("%DirectInputEnabled", _fdirectinputenabled);
}
#undef ADD

bool input_create() {
    gxHost* host = currentHost();
    input = new gxInput(*host);
    host->setInput(input);
    // Resets the speed baselines so each run starts alike: X and Y measure from wherever the
    // pointer is, the wheel from 0.
    lastMouseX = lastMouseY = std::nullopt;
    lastMouseZ = 0;
    return true;
}

void input_destroy() {
    // Detaches the input from the host before deleting it, so the host is left holding no pointer
    // to it.
    if (gxHost* host = currentHost()) host->setInput(nullptr);
    delete input;
    input = nullptr;
}

}  // namespace tarsk
