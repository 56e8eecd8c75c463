/*
 * Pools string records in arena blocks of 512 and keeps three circular lists through each record's
 * next and prev: in use, constants and free. stringNew and stringConstant move the first free
 * record to their list and build its std::string in place. stringRelease destroys the text and
 * appends the record to the free list's end, so records are reused in release order. Most __tbStr
 * entry points consume their string arguments by releasing them once read, while Load copies.
 * liveCount counts only non-constant strings.
 */
#include "runtime/language/strings.h"

#include <memory>
#include <new>

#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"
#include "runtime/language/text_conversions.h"

namespace tarsk {
namespace {

constexpr int kBlockRecords = 512;

// Circular lists with sentinels: records in use, constants, and released records in
// release order.
tbString inUse;
tbString constants;
tbString freeList;
int32_t liveCount = 0;

void unlink(tbString* record) {
    record->prev->next = record->next;
    record->next->prev = record->prev;
}

void appendTo(tbString& list, tbString* record) {
    record->prev = list.prev;
    record->next = &list;
    list.prev->next = record;
    list.prev = record;
}

void ensureLists() {
    // A null `next` marks a sentinel that is not yet circular, so any entry point may run first.
    if (!inUse.next) inUse.next = inUse.prev = &inUse;
    if (!constants.next) constants.next = constants.prev = &constants;
    if (!freeList.next) freeList.next = freeList.prev = &freeList;
}

void addBlock() {
    // Blocks stay allocated until the process ends; their records are raw storage.
    auto* block = static_cast<tbString*>(arenaAlloc(sizeof(tbString) * kBlockRecords));
    // On failure this throws std::bad_alloc rather than calling runtimeError.
    if (!block) throw std::bad_alloc();
    for (int i = 0; i < kBlockRecords; ++i) appendTo(freeList, &block[i]);
}

// The returned record's text is raw storage, so the caller must construct it before use.
tbString* take(tbString& list) {
    ensureLists();
    if (freeList.next == &freeList) addBlock();
    tbString* record = freeList.next;
    unlink(record);
    appendTo(list, record);
    record->constant = false;
    return record;
}

void destroy(tbString* record) {
    // The text is destroyed before the record returns to the free list; its storage stays raw
    // until the next take.
    std::destroy_at(&record->text);
    unlink(record);
    appendTo(freeList, record);
}

}  // namespace

void requireStringLength(uint64_t length) {
    // The bound INT32_MAX, which is 2^31 - 1, keeps every length representable in an int32_t.
    if (length > uint64_t(INT32_MAX)) runtimeError("Out of memory");
}

tbString* stringNew(std::string_view text) {
    requireStringLength(text.size());
    tbString* record = take(inUse);
    new (&record->text) std::string(text);
    ++liveCount;
    return record;
}

tbString* stringConstant(std::string_view text) {
    // Constants skip the length check and are not counted in liveCount.
    tbString* record = take(constants);
    new (&record->text) std::string(text);
    record->constant = true;
    return record;
}

tbString* stringNew(const char* text) { return stringNew(std::string_view(text ? text : "")); }

void stringRelease(tbString* record) {
    // Null and constants are ignored, so callers can release any argument unconditionally.
    if (!record || record->constant) return;
    destroy(record);
    --liveCount;
}

std::string stringTake(tbString* string) {
    if (!string) return {};
    // A constant's text must stay, so it is copied rather than moved.
    if (string->constant) return string->text;
    // The text is moved out, and the release then destroys the empty moved-from string.
    std::string text = std::move(string->text);
    stringRelease(string);
    return text;
}

int32_t liveStringCount() { return liveCount; }

void stringsCreate() {
    ensureLists();
    liveCount = 0;
}

void stringsDestroy() {
    // stringRelease unlinks each record, so the first loop advances. Constants are destroyed
    // directly because stringRelease skips them.
    ensureLists();
    while (inUse.next != &inUse) stringRelease(inUse.next);
    while (constants.next != &constants) destroy(constants.next);
}

}  // namespace tarsk

using namespace tarsk;

extern "C" {

// Load gives a fresh copy, so the variable keeps its own object.
tbString* __tbStrLoad(tbString** variable) { return stringNew(stringText(*variable)); }

void __tbStrRelease(tbString* string) { stringRelease(string); }

void __tbStrStore(tbString** variable, tbString* string) {
    // Store takes over the passed string without copying and releases the old value.
    stringRelease(*variable);
    *variable = string;
}

int32_t __tbStrCompare(tbString* a, tbString* b) {
    int order = stringText(a).compare(stringText(b));  // char_traits<char> compares as unsigned bytes
    stringRelease(a);
    stringRelease(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

tbString* __tbStrConcat(tbString* a, tbString* b) {
    uint64_t length = uint64_t(stringText(a).size()) + stringText(b).size();
    // Both arguments are released before requireStringLength raises the error.
    if (length > uint64_t(INT32_MAX)) {
        stringRelease(a);
        stringRelease(b);
        requireStringLength(length);
    }
    // A constant left operand is copied so its text never changes. Otherwise `a` is extended in
    // place and becomes the result.
    if (a->constant) a = stringNew(a->text);
    a->text.append(stringText(b));
    stringRelease(b);
    return a;
}

int32_t __tbStrToInt(tbString* string) {
    int32_t value = textToInt(stringText(string));
    stringRelease(string);
    return value;
}

tbString* __tbStrFromInt(int32_t value) { return stringNew(intToText(value)); }

float __tbStrToFloat(tbString* string) {
    float value = textToFloat(stringText(string));
    stringRelease(string);
    return value;
}

tbString* __tbStrFromFloat(float value) { return stringNew(floatToText(value)); }

// Const builds a counted, releasable copy on each call, while Literal below builds a constant.
tbString* __tbStrConst(const char* text) { return stringNew(text); }

tbString* __tbStrLiteral(const char* text) { return stringConstant(text ? text : ""); }
}
