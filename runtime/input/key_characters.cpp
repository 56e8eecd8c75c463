/*
 * Turns keyboard codes into characters. toCharacter first maps a fixed set of codes to 1..6 and
 * 28..31. Any other code is folded to a scan code (code mod 128) and looked up in the plain and
 * shifted columns of the layout; control is then applied through withControl. heldModifiers reads
 * the modifier keys of a gxDevice as bits. nextCharacter takes the device's next queued code with
 * the modifiers the device reports and converts it through toCharacter.
 */
#include "runtime/input/key_characters.h"

#include <string_view>

#include "runtime/input/gx_device.h"

namespace tarsk {
namespace {

// heldModifiers sets these bits and toCharacter tests them, so both must use the same values.
constexpr uint8_t kShift = 1, kControl = 2, kAlt = 4;

struct KeyCharacters {
    char plain;
    char shifted;
};

// The layout's characters by scan code (0..127): the standard 101-key layout.
KeyCharacters layout(int scan) {
    switch (scan) {
        case 1: return {27, 27};
        case 2: return {'1', '!'};
        case 3: return {'2', '@'};
        case 4: return {'3', '#'};
        case 5: return {'4', '$'};
        case 6: return {'5', '%'};
        case 7: return {'6', '^'};
        case 8: return {'7', '&'};
        case 9: return {'8', '*'};
        case 10: return {'9', '('};
        case 11: return {'0', ')'};
        case 12: return {'-', '_'};
        case 13: return {'=', '+'};
        case 14: return {8, 8};
        case 15: return {9, 9};
        case 26: return {'[', '{'};
        case 27: return {']', '}'};
        case 28: return {13, 13};
        case 39: return {';', ':'};
        case 40: return {'\'', '"'};
        case 41: return {'`', '~'};
        case 43: return {'\\', '|'};
        case 51: return {',', '<'};
        case 52: return {'.', '>'};
        case 53: return {'/', '?'};
        case 55: return {'*', '*'};
        case 57: return {' ', ' '};
        case 74: return {'-', '-'};
        case 78: return {'+', '+'};
        case 86: return {'\\', '|'};
        default: break;
    }
    // Letter keys run in consecutive scan codes from each row's start. For example, scan 17 gives
    // index 1 of "qwertyuiop", so 'w' plain and 'W' shifted; subtracting 32 turns an ASCII
    // lower-case letter into its capital.
    const std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const int starts[] = {16, 30, 44};
    for (int row = 0; row < 3; ++row) {
        int index = scan - starts[row];
        if (index >= 0 && index < int(rows[row].size())) return {rows[row][index], char(rows[row][index] - 32)};
    }
    // {0, 0} marks a scan code with no character, and toCharacter gives 0 for it.
    return {0, 0};
}

// Control turns letters and a few keys into control characters.
int32_t withControl(int scan, char plain, bool shift) {
    // Letters map to 1..26: 'c' gives 3.
    if (plain >= 'a' && plain <= 'z') return plain - 'a' + 1;
    switch (plain) {
        case '[': return 27;
        case '\\': return 28;
        case ']': return 29;
        case ' ': return ' ';
        case 27: return 27;
        // Under control, Enter gives line feed 10 and Backspace gives 127.
        case 13: return 10;
        case 8: return 127;
        default: break;
    }
    // Scan 7 is the key whose shifted character is '^', and scan 12 is the key whose shifted
    // character is '_'. They give 30 and 31 only when shift is also held.
    if (shift && scan == 7) return 30;   // ^
    if (shift && scan == 12) return 31;  // _
    return 0;
}

}  // namespace

uint8_t heldModifiers(const gxDevice& keyboard) {
    uint8_t held = 0;
    // Each modifier has two codes, and either one held sets its bit.
    if (keyboard.isDown(42) || keyboard.isDown(54)) held |= kShift;
    if (keyboard.isDown(29) || keyboard.isDown(157)) held |= kControl;
    if (keyboard.isDown(56) || keyboard.isDown(184)) held |= kAlt;
    return held;
}

int32_t nextCharacter(gxDevice& keyboard, int32_t& code) {
    uint8_t modifiers = 0;
    code = keyboard.nextCode(&modifiers);
    // Code 0 means nothing was queued, so 0 is returned without a lookup.
    return code ? toCharacter(code, modifiers) : 0;
}

int32_t toCharacter(int32_t code, uint8_t modifiers) {
    // These fixed codes are tested before the range check and the mod-128 fold, which would
    // otherwise map them onto ordinary keys.
    switch (code) {
        case 199: return 1;
        case 207: return 2;
        case 210: return 3;
        case 211: return 4;
        case 201: return 5;
        case 209: return 6;
        case 200: return 28;
        case 208: return 29;
        case 205: return 30;
        case 203: return 31;
        default: break;
    }
    if (code <= 0 || code > 255) return 0;
    // Codes 128..255 share the keys of 0..127; for example, 156 gives scan 28 and the same
    // character, 13.
    int scan = code % 128;
    KeyCharacters key = layout(scan);
    if (!key.plain) return 0;
    bool shift = modifiers & kShift;
    bool control = modifiers & kControl;
    bool alt = modifiers & kAlt;
    if (control && alt) return 0;  // the layout has no third level
    if (control) return withControl(scan, key.plain, shift);
    // Going through unsigned char keeps the result in 0..255.
    return (unsigned char)(shift ? key.shifted : key.plain);
}

}  // namespace tarsk
