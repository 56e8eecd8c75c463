// String objects: pooled records that own a byte text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tarsk_abi.h"

struct tbString {
    std::string text;
    tbString* next;
    tbString* prev;
    bool constant;  // a literal's object: releasing it does nothing, nothing changes its text
};

namespace tarsk {

// Raises "Out of memory" for a text longer than Len can report (2^31 - 1 bytes), so
// results are checked before they are made.
void requireStringLength(uint64_t length);

// A new string object holding the text; its length is checked as above.
tbString* stringNew(std::string_view text = {});
tbString* stringNew(const char* text);
// Releases a string object; constants stay.
void stringRelease(tbString* string);
// A constant string object: it survives every release and lives until the pool is
// destroyed. Code that would change a string's text copies a constant first.
tbString* stringConstant(std::string_view text);
inline std::string_view stringText(const tbString* string) {
    return string ? std::string_view(string->text) : std::string_view();
}
// Takes the text out of a string object and releases the object (a constant keeps it).
std::string stringTake(tbString* string);

// A string argument of a command: released when the command returns.
class StringArg {
public:
    explicit StringArg(tbString* string) : string_(string) {}
    ~StringArg() { stringRelease(string_); }
    StringArg(const StringArg&) = delete;
    StringArg& operator=(const StringArg&) = delete;
    std::string_view view() const { return stringText(string_); }
    std::string str() const { return std::string(view()); }

private:
    tbString* string_;
};

// Number of live string objects, constants not counted.
int32_t liveStringCount();
// Pool lifecycle (basic module create and destroy).
void stringsCreate();
void stringsDestroy();

}  // namespace tarsk
