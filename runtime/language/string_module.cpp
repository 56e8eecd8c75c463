// The string command module: text functions, date and time texts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "runtime/host/registry.h"
#include "runtime/host/runtime_error.h"
#include "runtime/host/virtual_clock.h"
#include "runtime/language/string_commands.h"
#include "runtime/language/strings.h"

namespace tarsk {
namespace {

void requirePositive(int32_t value) {
    // Zero passes; only negative values raise.
    if (value < 0) runtimeError("parameter must be positive");
}

void requireAboveZero(int32_t value) {
    if (value <= 0) runtimeError("parameter must be greater than 0");
}

// Bytes 128 to 255 count as graphic, so trimming strips only ASCII control bytes, space and 127.
bool isGraphic(unsigned char c) { return c > 32 && c != 127; }

// Writes count digits of bitsPerDigit bits each, from the right, with leading zeros kept. For
// example, 255 with count 8 and 4 bits gives "000000FF".
std::string digits(uint32_t value, int count, int bitsPerDigit) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(size_t(count), '0');
    for (int i = count - 1; i >= 0; --i, value >>= bitsPerDigit) text[size_t(i)] = kDigits[value & ((1u << bitsPerDigit) - 1)];
    return text;
}

// On the virtual clock the day's time starts at the real time of the first request and
// moves on with the virtual clock only.
std::tm localNow() {
    std::time_t now = std::time(nullptr);
    if (virtualClockOn()) {
        // start is fixed on the first call as the real time minus the virtual seconds elapsed by
        // then. For example, real 1000 and virtual 5 give start 995, and a later virtual 65 gives
        // 1060.
        static const std::time_t start = now - virtualClockMillis() / 1000;
        now = start + virtualClockMillis() / 1000;
    }
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

}  // namespace

// Every occurrence of from, left to right without overlaps; the length of the result is
// checked before it is built.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty search text returns the text unchanged, because searching for it would match at
    // every position.
    if (from.empty()) return std::string(text);
    uint64_t occurrences = 0;
    // Each search resumes after the previous match, so matches never overlap. For example, "aaa"
    // searched for "aa" counts 1.
    for (size_t p = text.find(from); p != std::string_view::npos; p = text.find(from, p + from.size())) ++occurrences;
    // For example, 10 bytes with 2 matches of 3 bytes, each replaced by 5 bytes, gives 10 - 6 + 10
    // = 14.
    requireStringLength(text.size() - occurrences * from.size() + occurrences * to.size());
    std::string result;
    result.reserve(text.size() - occurrences * from.size() + occurrences * to.size());
    size_t copied = 0;
    // The second pass resumes at `copied`, so it finds the same matches the first pass counted.
    for (size_t p = text.find(from); p != std::string_view::npos; p = text.find(from, copied)) {
        result.append(text.substr(copied, p - copied)).append(to);
        copied = p + from.size();
    }
    result.append(text.substr(copied));
    return result;
}

std::string_view trimmed(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && !isGraphic(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && !isGraphic(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

}  // namespace tarsk

using namespace tarsk;

extern "C" {

tbString* _fstring(tbString* string, int32_t repeat) {
    StringArg text(string);
    std::string result;
    // A repeat of zero or less, or an empty text, gives an empty string.
    if (repeat > 0 && !text.view().empty()) {
        // The product is taken in 64 bits before reserving. For example, 1000 bytes times
        // 3,000,000 exceeds the limit and raises "Out of memory".
        requireStringLength(uint64_t(text.view().size()) * uint64_t(repeat));
        result.reserve(text.view().size() * size_t(repeat));
        for (int32_t i = 0; i < repeat; ++i) result += text.view();
    }
    return stringNew(result);
}

tbString* _fleft(tbString* string, int32_t count) {
    StringArg text(string);
    requirePositive(count);
    // substr clamps the count to the length, so a count larger than the text returns the whole
    // text.
    return stringNew(text.view().substr(0, size_t(count)));
}

tbString* _fright(tbString* string, int32_t count) {
    StringArg text(string);
    requirePositive(count);
    std::string_view view = text.view();
    // min keeps the start at or above 0. For example, Right("abc", 5) gives "abc".
    return stringNew(view.substr(view.size() - std::min(view.size(), size_t(count))));
}

tbString* _freplace(tbString* string, tbString* from, tbString* to) {
    StringArg text(string), search(from), replacement(to);
    return stringNew(replaceAll(text.view(), search.view(), replacement.view()));
}

int32_t _finstr(tbString* string, tbString* find, int32_t from) {
    StringArg text(string), search(find);
    requireAboveZero(from);
    // from is 1-based. A start equal to the length can still match an empty search, so
    // Instr("abc", "", 4) returns 4.
    size_t start = size_t(from) - 1;
    // A start beyond the end returns 0 without searching.
    if (start > text.view().size()) return 0;
    size_t found = text.view().find(search.view(), start);
    return found == std::string_view::npos ? 0 : int32_t(found + 1);
}

tbString* _fmid(tbString* string, int32_t start, int32_t count) {
    StringArg text(string);
    requireAboveZero(start);
    std::string_view view = text.view();
    size_t first = size_t(start) - 1;
    // A start past the end gives an empty string. A negative count, such as the registered default
    // -1, takes the rest of the text.
    if (first >= view.size()) return stringNew();
    return stringNew(view.substr(first, count < 0 ? std::string_view::npos : size_t(count)));
}

tbString* _fupper(tbString* string) {
    // stringTake takes the text out and releases the argument (a constant's text is copied), so no
    // StringArg is needed.
    std::string text = stringTake(string);
    // Only ASCII letters change; every other byte is kept as it is.
    for (char& c : text) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return stringNew(text);
}

tbString* _flower(tbString* string) {
    std::string text = stringTake(string);
    for (char& c : text) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return stringNew(text);
}

tbString* _ftrim(tbString* string) {
    StringArg text(string);
    return stringNew(trimmed(text.view()));
}

tbString* _flset(tbString* string, int32_t size) {
    StringArg text(string);
    requirePositive(size);
    // Cuts or pads on the right with spaces. For example, LSet("abc", 5) gives "abc  " and
    // LSet("abcdef", 3) gives "abc".
    std::string result(text.view().substr(0, size_t(size)));
    result.resize(size_t(size), ' ');
    return stringNew(result);
}

tbString* _frset(tbString* string, int32_t size) {
    StringArg text(string);
    requirePositive(size);
    std::string_view view = text.view();
    // Keeps the last `size` bytes or pads on the left. For example, RSet("abcdef", 3) gives "def"
    // and RSet("ab", 4) gives "  ab".
    if (view.size() >= size_t(size)) return stringNew(view.substr(view.size() - size_t(size)));
    return stringNew(std::string(size_t(size) - view.size(), ' ') + std::string(view));
}

// Only the low 8 bits are used, so Chr(321) yields byte 65.
tbString* _fchr(int32_t ascii) { return stringNew(std::string(1, char(ascii & 255))); }

int32_t _fasc(tbString* string) {
    StringArg text(string);
    // Returns -1 for an empty text, otherwise the first byte as a value from 0 to 255.
    return text.view().empty() ? -1 : static_cast<unsigned char>(text.view()[0]);
}

int32_t _flen(tbString* string) {
    StringArg text(string);
    return int32_t(text.view().size());
}

// A negative value shows its 32-bit two's complement, so Hex(-1) gives "FFFFFFFF".
tbString* _fhex(int32_t value) { return stringNew(digits(uint32_t(value), 8, 4)); }

// Always 32 digits, with leading zeros kept.
tbString* _fbin(int32_t value) { return stringNew(digits(uint32_t(value), 32, 1)); }

tbString* _fcurrentdate() {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm now = localNow();
    char text[32];
    // Two-digit day, abbreviated English month name and four-digit year, from local time or the
    // virtual clock.
    std::snprintf(text, sizeof text, "%02d %s %04d", now.tm_mday, kMonths[now.tm_mon], now.tm_year + 1900);
    return stringNew(text);
}

tbString* _fcurrenttime() {
    std::tm now = localNow();
    char text[16];
    // Uses the 24-hour clock, with seconds.
    std::strftime(text, sizeof text, "%H:%M:%S", &now);
    return stringNew(text);
}
}

namespace tarsk {

void string_link(Registrar add) {
    add("$String$string%repeat", reinterpret_cast<const void*>(_fstring));
    add("$Left$string%count", reinterpret_cast<const void*>(_fleft));
    add("$Right$string%count", reinterpret_cast<const void*>(_fright));
    add("$Replace$string$from$to", reinterpret_cast<const void*>(_freplace));
    add("%Instr$string$find%from=1", reinterpret_cast<const void*>(_finstr));
    add("$Mid$string%start%count=-1", reinterpret_cast<const void*>(_fmid));
    add("$Upper$string", reinterpret_cast<const void*>(_fupper));
    add("$Lower$string", reinterpret_cast<const void*>(_flower));
    add("$Trim$string", reinterpret_cast<const void*>(_ftrim));
    add("$LSet$string%size", reinterpret_cast<const void*>(_flset));
    add("$RSet$string%size", reinterpret_cast<const void*>(_frset));
    add("$Chr%ascii", reinterpret_cast<const void*>(_fchr));
    add("%Asc$string", reinterpret_cast<const void*>(_fasc));
    add("%Len$string", reinterpret_cast<const void*>(_flen));
    add("$Hex%value", reinterpret_cast<const void*>(_fhex));
    add("$Bin%value", reinterpret_cast<const void*>(_fbin));
    add("$CurrentDate", reinterpret_cast<const void*>(_fcurrentdate));
    add("$CurrentTime", reinterpret_cast<const void*>(_fcurrenttime));
}

// The module has nothing to set up or tear down.
bool string_create() { return true; }
void string_destroy() {}

}  // namespace tarsk
