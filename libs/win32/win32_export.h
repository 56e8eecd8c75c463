// Exported functions of the Win32 stand-in libraries: the program's 32-bit values in and
// out; a bank goes as its handle (its memory is the word at handle + 4, its size the
// word at handle + 8).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#define WIN32_EXPORT extern "C" __attribute__((visibility("default")))

namespace tarsk::win32 {

// Writes `text` and a terminating zero into the bank; false (nothing written) when the
// bank cannot hold them.
bool textToBank(int32_t bank, const std::string& text);
// Writes an int32 at the bank's start; false when the bank is smaller than 4 bytes.
bool intToBank(int32_t bank, int32_t value);

}  // namespace tarsk::win32
