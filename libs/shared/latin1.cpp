/*
 * Converts text between UTF-8 and Latin-1. A byte that does not begin a complete, well-formed
 * sequence is copied unchanged, and a sequence beyond one byte's range becomes "?".
 */
#include "latin1.h"

namespace tarsk::libs {

std::string utf8ToLatin1(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool wellFormed = length > 0 && i + length <= text.size();
        for (size_t k = 1; wellFormed && k < length; ++k) wellFormed = (text[i + k] & 0xC0) == 0x80;
        if (!wellFormed) {
            out += char(c);
            ++i;
            continue;
        }
        // Only two-byte sequences with leads up to C3 fit in Latin-1. For example, C3 A9 gives (3
        // << 6) | 0x29 = 0xE9.
        if (length == 1) out += char(c);
        else if (length == 2 && c <= 0xC3) out += char(((c & 0x03) << 6) | (text[i + 1] & 0x3F));
        else out += '?';
        i += length;
    }
    return out;
}

std::string latin1ToUtf8(const std::string& text) {
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // 0xE9 becomes C3 A9: the top two bits go into the lead byte and the low six into the
            // continuation byte.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace tarsk::libs
