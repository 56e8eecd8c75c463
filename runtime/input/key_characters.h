// The character a keyboard code gives with the shift, control and alt keys held.
#pragma once

#include <cstdint>

namespace tarsk {

class gxDevice;

// The shift, control and alt keys held on the keyboard, as bits.
uint8_t heldModifiers(const gxDevice& keyboard);

// Cursor and editing keys give the fixed codes 1..6 and 28..31; other keys the
// character of the keyboard layout with the modifiers given, 0 when there is none.
int32_t toCharacter(int32_t code, uint8_t modifiers);

// The keyboard's next queued code as a character, with the modifiers held when it was
// pressed; sets code to the code taken (0 when none was queued).
int32_t nextCharacter(gxDevice& keyboard, int32_t& code);

}  // namespace tarsk
