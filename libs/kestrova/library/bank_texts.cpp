// Texts in banks and tag fields: cleaning a tag text, the single-byte text of a file's
// bytes, and finding a character or a text in a bank from a position on.
#include <algorithm>
#include <cstring>
#include <string>

#include "library/bank_layouts.h"

using namespace kestrova;
using namespace kestrova::library;

namespace {

// Wide (UTF-16, low byte first) when the bytes come in pairs and either start with the
// FF FE mark or at least half of the pairs have a zero high byte.
bool looksWide(const uint8_t* bytes, uint32_t size) {
    if (size < 2 || size % 2) return false;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) return true;
    uint32_t zeroHigh = 0;
    for (uint32_t at = 1; at < size; at += 2) zeroHigh += bytes[at] == 0;
    return zeroHigh * 2 >= size / 2;
}

std::string singleByteText(const uint8_t* bytes, uint32_t size) {
    std::string out;
    if (looksWide(bytes, size)) {
        uint32_t at = bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
        for (; at + 1 < size; at += 2) {
            uint32_t unit = bytes[at] | uint32_t(bytes[at + 1]) << 8;
            if (unit != 0) out.push_back(unit < 256 ? char(unit) : '?');
        }
    } else {
        for (uint32_t at = 0; at < size; ++at)
            if (bytes[at] != 0) out.push_back(char(bytes[at]));
    }
    return out;
}

}  // namespace

// A tag text cleaned: control characters become blanks, runs of blanks one blank, and
// leading and trailing blanks go.
KV_EXPORT const char* KV_CleanString(const char* text) {
    std::string out;
    bool blank = false;
    for (const char* at = text ? text : ""; *at; ++at) {
        uint8_t c = uint8_t(*at);
        if (c <= ' ' || c == 127) {
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(char(c));
    }
    return stringResult(out);
}

// Writes the single-byte text of `source`'s bytes to `target`: wide text (two bytes a
// character, low byte first) becomes one byte a character ("?" for characters past
// Latin-1), zero bytes are dropped. The length written, or -1 for a bad bank or a target
// smaller than the text (a target of the source's size always suffices).
KV_EXPORT int32_t AsciiOnly(int32_t source, int32_t target) {
    BankView from(source), to(target);
    if (!from.valid() || !to.valid()) return -1;
    std::string text = singleByteText(from.data(), from.size());
    if (!to.holds(0, int64_t(text.size()))) return -1;
    if (!text.empty()) std::memcpy(to.data(), text.data(), text.size());
    return int32_t(text.size());
}

// The offset of the first "D" at or after `position` in the bank; -1 when there is none
// or the position is outside the bank.
KV_EXPORT int32_t FindD(int32_t bank, int32_t position) {
    BankView view(bank);
    if (!view.holds(position, 1)) return -1;
    const void* found = std::memchr(view.data() + position, 'D', view.size() - uint32_t(position));
    return found ? int32_t(static_cast<const uint8_t*>(found) - view.data()) : -1;
}

// The offset of the first occurrence of `text` (exact bytes) that starts at or after
// `start` and lies wholly inside the bank; -1 when there is none, the text is empty or
// the start is outside the bank.
KV_EXPORT int32_t Comms_Search3(int32_t bank, const char* text, int32_t start) {
    BankView view(bank);
    size_t length = text ? std::strlen(text) : 0;
    if (length == 0 || !view.holds(start, 0)) return -1;
    const uint8_t* wanted = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = view.data() + view.size();
    const uint8_t* begin = view.data() + start;
    const uint8_t* found = std::search(begin, end, wanted, wanted + length);
    return found == end ? -1 : int32_t(found - view.data());
}

// A lyrics search page: the offset of its first result; -1 when it lists none.
KV_EXPORT int32_t Comms_Search1(int32_t bank) { return Comms_Search3(bank, "<div class=\"result\">", 0); }

// The offset of the first result link (` href="`, the address 7 bytes on) at or after
// `position`; -1 when there is none.
KV_EXPORT int32_t Comms_Search2(int32_t bank, int32_t position) { return Comms_Search3(bank, " href=\"", position); }
