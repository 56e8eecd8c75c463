// Input devices, the window road and joysticks, driven by injected platform events.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <functional>

#include "runtime/host/gx_host.h"
#include "runtime/host/registry.h"
#include "runtime/host/runtime_interface.h"
#include "runtime/input/gx_device.h"
#include "runtime/input/key_characters.h"
#include "tarsk_commands.h"
#include "tests/support/program_frame.h"

using namespace tarsk;

namespace {

// Runs the body as a program with the basic and input modules (and a window of the
// dummy video driver).
void runWithInput(std::function<void()> test) {
    // An empty result is expected, so any runtime error raised inside the body fails the test with
    // its message shown. The dummy video driver gives a window without a real display.
    EXPECT_EQ(test::runAsProgram(test, {.modules = {"basic", "input"}, .debugChecks = false, .videoDriver = "dummy"}),
              "");
}

// Events go straight to the host's input handler and skip SDL's queue, so their effect can be seen
// on the very next line; EventsArriveThroughTheHostPump covers the queued path.
void send(const SDL_Event& event) { currentHost()->input()->windowEvent(event); }

// A repeat flag marks an SDL auto-repeat; the window road drops such presses.
void key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    event.key.repeat = repeat;
    send(event);
}

void motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    send(event);
}

// The host's display kind and graphics size decide how window pixels map to graphics pixels. The
// window's client size is the other half of that mapping.
void showGraphics(DisplayKind kind, int width, int height, int clientWidth, int clientHeight) {
    gxHost* host = currentHost();
    host->displayKind = kind;
    host->graphicsWidth = width;
    host->graphicsHeight = height;
    SDL_SetWindowSize(host->window(), clientWidth, clientHeight);
}

}  // namespace

TEST(Device, QueueHoldsThirtyTwoCodesAndHitsCountEveryPress) {
    gxDevice device;
    // Thirty-three presses are made, one more than the queue holds, so the overflow shows up as a
    // missing code and not as a missing hit.
    for (int i = 0; i < 33; ++i) {
        device.keyDown(30);
        device.keyUp(30);
    }
    int queued = 0;
    while (device.nextCode() == 30) ++queued;
    EXPECT_EQ(queued, 32);
    // Hits are counted apart from the queue, so all 33 presses show, and taking them resets the
    // count to zero.
    EXPECT_EQ(device.takeHits(30), 33);
    EXPECT_EQ(device.takeHits(30), 0);

    device.keyDown(57);
    device.flush();  // keeps down states
    EXPECT_TRUE(device.isDown(57));
    // Flushing empties the queue of codes but keeps key 57 down.
    EXPECT_EQ(device.nextCode(), 0);
    device.setButton(57, true);  // no change: no press
    EXPECT_EQ(device.takeHits(57), 0);
    device.setButton(57, false);
    // Only a change from up to down counts as a press: setting the same state again adds no hit.
    device.setButton(57, true);
    EXPECT_EQ(device.takeHits(57), 1);
    // Codes below 0 or from 256 up are ignored, so the device keeps codes 0 to 255.
    for (int code : {-1, 256, 100000}) {  // outside the codes: ignored
        device.keyDown(code);
        EXPECT_FALSE(device.isDown(code));
        EXPECT_EQ(device.takeHits(code), 0);
    }
}

TEST(Device, CharactersWithShiftControlAndAlt) {
    struct Case {
        int code;
        std::vector<int> held;
        int expected;
    };
    // Each case is a scan code, the keys held with it, and the character expected. For example, 30
    // alone gives 97, and with 42 or 54 held it gives 65. With 29 held it gives 1, and with both
    // 29 and 56 held it gives 0.
    const Case cases[] = {
        {30, {}, 97},       {30, {42}, 65},     {30, {54}, 65},    {30, {29}, 1},   {30, {56}, 97},
        {30, {29, 56}, 0},  {203, {}, 31},      {200, {}, 28},     {199, {}, 1},    {211, {}, 4},
        {59, {}, 0},        {2, {42}, '!'},     {28, {}, 13},      {156, {}, 13},   {181, {}, '/'},
        {57, {}, ' '},      {1, {}, 27},        {14, {}, 8},       {26, {29}, 27},  {53, {42}, '?'},
        {71, {}, 0},        {0, {}, 0},         {184, {}, 0},
    };
    for (const Case& c : cases) {
        // Every case gets a fresh device, so keys held in one case cannot leak into the next.
        gxDevice keyboard;
        for (int held : c.held) keyboard.keyDown(held);
        EXPECT_EQ(toCharacter(c.code, heldModifiers(keyboard)), c.expected) << c.code;
    }
}

TEST(WindowRoad, KeysHeldAndQueued) {
    runWithInput([] {
        key(SDL_SCANCODE_A, true);
        // The two repeats below add no hit and no queued character: keyhit is 1 and only one 97 is
        // queued.
        key(SDL_SCANCODE_A, true, true);  // auto-repeats are dropped
        key(SDL_SCANCODE_A, true, true);
        EXPECT_EQ(_fkeydown(30), 1);
        EXPECT_EQ(_fkeyhit(30), 1);
        EXPECT_EQ(_fgetkey(), 97);
        EXPECT_EQ(_fgetkey(), 0);
        key(SDL_SCANCODE_LSHIFT, true);
        key(SDL_SCANCODE_A, true);
        key(SDL_SCANCODE_LSHIFT, false);  // released before the program reads the key
        // The first code in the queue is the shift key's, which has no character and reads as 0.
        EXPECT_EQ(_fgetkey(), 0);   // shift itself has no character
        EXPECT_EQ(_fgetkey(), 65);  // the key keeps the shift it was pressed with
        key(SDL_SCANCODE_LEFT, true);
        key(SDL_SCANCODE_F1, true);
        // Left gives 31 and F1 gives 0, as in the character table; Right has not been pressed yet,
        // so its hit count is still 0.
        EXPECT_EQ(_fgetkey(), 31);
        EXPECT_EQ(_fgetkey(), 0);
        EXPECT_EQ(_fkeyhit(205), 0);
        _fflushkeys();
        // Flushing the keys clears the queue but not the down states, so A, still held, stays down
        // until it is released.
        EXPECT_EQ(_fkeydown(30), 1);
        key(SDL_SCANCODE_A, false);
        EXPECT_EQ(_fkeydown(30), 0);
        key(SDL_SCANCODE_RIGHT, true);  // an extended key: scan code 77 + 128
        EXPECT_EQ(_fkeyhit(205), 1);
    });
}

TEST(WindowRoad, FirstMouseSpeedReadingIsZero) {
    runWithInput([] {
        showGraphics(kWindowed, 640, 480, 640, 480);
        // There is no earlier position to measure from, so the first motion gives zero speed and
        // not the distance from (0, 0).
        motion(130, 90);
        EXPECT_EQ(_fmousexspeed(), 0);
        EXPECT_EQ(_fmouseyspeed(), 0);
        // Going from (130, 90) to (140, 80) gives speeds of 10 and -10.
        motion(140, 80);
        EXPECT_EQ(_fmousexspeed(), 10);
        EXPECT_EQ(_fmouseyspeed(), -10);
    });
}

TEST(WindowRoad, MousePositionsButtonsAndWheel) {
    runWithInput([] {
        // A scaled window twice the graphics size.
        showGraphics(kScaledWindow, 320, 240, 640, 480);
        // The window is twice the graphics size, so (200, 100) in the window maps to (100, 50).
        motion(200, 100);
        EXPECT_EQ(_fmousex(), 100);
        EXPECT_EQ(_fmousey(), 50);
        // Coordinates are clamped to 0..width-1 and 0..height-1, so x becomes 319 and y becomes 0.
        motion(5000, -20);  // clamped to the graphics
        EXPECT_EQ(_fmousex(), 319);
        EXPECT_EQ(_fmousey(), 0);

        showGraphics(kWindowed, 640, 480, 640, 480);
        // Moving the mouse sets the reference point for speed, so the motion to (130, 90) reads as
        // 30 and -10. The next reading, with no motion between, is 0.
        _fmovemouse(100, 100);
        motion(130, 90);
        EXPECT_EQ(_fmousexspeed(), 30);
        EXPECT_EQ(_fmouseyspeed(), -10);
        EXPECT_EQ(_fmousexspeed(), 0);

        // Full screen letterboxes a 640 x 480 picture into a 1280 x 1024 window: 2x, 32 rows above.
        showGraphics(kFullScreen, 640, 480, 1280, 1024);
        motion(640, 32 + 480);
        EXPECT_EQ(_fmousex(), 320);
        EXPECT_EQ(_fmousey(), 240);

        // SDL's left, right and middle buttons become codes 1, 2 and 3; each press is held,
        // counted as a hit and queued.
        for (auto [button, code] : {std::pair{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 3}}) {
            SDL_Event press{};
            press.type = SDL_MOUSEBUTTONDOWN;
            press.button.button = uint8_t(button);
            send(press);
            EXPECT_EQ(_fmousedown(code), 1);
            EXPECT_EQ(_fmousehit(code), 1);
            EXPECT_EQ(_fgetmouse(), code);
            press.type = SDL_MOUSEBUTTONUP;
            send(press);
            EXPECT_EQ(_fmousedown(code), 0);
        }

        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = 1;
        for (int i = 0; i < 3; ++i) send(wheel);
        // Each wheel step of 1 adds 1, so three steps give a position of 3. The speed is also 3,
        // because this is the first reading of it.
        EXPECT_EQ(_fmousez(), 3);
        EXPECT_EQ(_fmousezspeed(), 3);
    });
}

TEST(WindowRoad, EventsArriveThroughTheHostPump) {
    runWithInput([] {
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.keysym.scancode = SDL_SCANCODE_SPACE;
        // SDL_PushEvent goes through SDL's queue, so the host's own polling has to deliver these
        // events. The 2 ms delay gives it time to do so.
        SDL_PushEvent(&press);
        press.type = SDL_KEYUP;
        SDL_PushEvent(&press);  // pressed and released between two polls: still one hit
        SDL_Delay(2);
        EXPECT_EQ(_fkeyhit(57), 1);
        EXPECT_EQ(_fkeydown(57), 0);
        EXPECT_EQ(_fdirectinputenabled(), 0);
        _fenabledirectinput(1);
        EXPECT_EQ(_fdirectinputenabled(), 1);
    });
}

TEST(Joysticks, VirtualJoystickAxesHatAndButtons) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // The virtual controller has 6 axes, 4 buttons and 1 hat. A negative index means attaching
    // failed, and SDL_GetError then explains why.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 4, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The port is kept in a static so that the body passed to runWithInput needs no captures.
    static int port;
    port = index;
    runWithInput([] {
        SDL_Joystick* stick = SDL_JoystickOpen(port);
        ASSERT_NE(stick, nullptr);
        EXPECT_EQ(_fjoytype(port), 1);
        // The port after it has no joystick, so its type and hat read as 0.
        EXPECT_EQ(_fjoytype(port + 1), 0);
        EXPECT_EQ(_fjoyhat(port + 1), 0);
        SDL_JoystickSetVirtualAxis(stick, 0, 32767);
        SDL_JoystickSetVirtualAxis(stick, 1, -32768);
        SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
        // Virtual joystick state reaches the commands only after the host polls, so the test waits
        // before reading.
        SDL_Delay(4);
        // The axis extremes 32767 and -32768 map to exactly 1.0 and -1.0, and their directions to
        // 1 and -1.
        EXPECT_FLOAT_EQ(_fjoyx(port), 1.0f);
        EXPECT_FLOAT_EQ(_fjoyy(port), -1.0f);
        EXPECT_EQ(_fjoyxdir(port), 1);
        EXPECT_EQ(_fjoyydir(port), -1);
        // A centred hat reads -1; a hat pushed right reads 90.
        EXPECT_EQ(_fjoyhat(port), -1);  // centred
        // The commands count buttons from 1, so SDL button 0 is joystick button 1.
        EXPECT_EQ(_fjoydown(1, port), 1);
        EXPECT_EQ(_fjoyhit(1, port), 1);
        EXPECT_EQ(_fgetjoy(port), 1);
        SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
        SDL_JoystickSetVirtualButton(stick, 0, SDL_RELEASED);
        SDL_Delay(4);
        EXPECT_EQ(_fjoyhat(port), 90);
        EXPECT_EQ(_fjoydown(1, port), 0);
        SDL_JoystickClose(stick);
    });
    // The virtual device is detached outside the program so that the next test starts with no
    // joystick attached.
    SDL_JoystickDetachVirtual(index);
}
