// AsciiToScancode: the scan code of the key that types a Latin-1 character by itself, with
// no Shift or other level key, on the keyboard layout the X server uses now, read afresh on
// every call so a layout change counts at once. A character only a level key gives ("A",
// "@" on a US layout) has none, so a key is named by what it types alone.
#include <X11/XKBlib.h>

#include <cstdint>

#include "x_session.h"

using namespace tarsk::libs;

namespace {

// X key codes are the kernel's input codes plus 8; the kernel's codes up to 88 are the
// scan codes themselves, the keys beyond are extended (0xE0) codes.
int32_t scanCodeOfKeycode(int keycode) {
    int input = keycode - 8;
    if (input >= 1 && input <= 88) return input;
    switch (input) {
        case 96: return 156;   // keypad enter
        case 97: return 157;   // right control
        case 98: return 181;   // keypad slash
        case 100: return 184;  // right alt
        case 102: return 199;  // home
        case 103: return 200;  // up
        case 104: return 201;  // page up
        case 105: return 203;  // left
        case 106: return 205;  // right
        case 107: return 207;  // end
        case 108: return 208;  // down
        case 109: return 209;  // page down
        case 110: return 210;  // insert
        case 111: return 211;  // delete
        default: return 0;
    }
}

// The key that gives `keysym` in the layout's current group at its first level, the lowest
// key code among equals; 0 when no key does.
int32_t findKey(Display* display, KeySym keysym) {
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return 0;
    XkbDescPtr map = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!map) return 0;
    int32_t found = 0;
    for (int keycode = map->min_key_code; keycode <= map->max_key_code && found == 0; ++keycode) {
        int groups = XkbKeyNumGroups(map, keycode);
        if (groups == 0) continue;
        int group = state.group < groups ? state.group : 0;
        if (XkbKeyGroupWidth(map, keycode, group) < 1 || XkbKeySymEntry(map, keycode, 0, group) != keysym) continue;
        found = scanCodeOfKeycode(keycode);
    }
    XkbFreeKeyboard(map, 0, True);
    return found;
}

}  // namespace

// Latin-1 characters are their own key symbols; the C1 control range has none.
extern "C" __attribute__((visibility("default"))) int32_t AsciiToScancode(int32_t character) {
    if (character < 32 || character > 255 || (character >= 127 && character < 160)) return 0;
    std::lock_guard<std::recursive_mutex> hold(xLock());
    Display* display = xDisplay();
    if (!display) return 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion, opcode = 0, event = 0, error = 0;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) return 0;
    return findKey(display, KeySym(character));
}
