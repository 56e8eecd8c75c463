/*
 * Pools objects per type in arena blocks of 512 records that are never freed. Each type keeps a
 * circular `used` list in link order and a `free` stack, each with its own sentinel record. New
 * pops a record and gives it one reference. Delete marks it gone by clearing `fields`, releases
 * the fields listed in the type's plan and drops New's reference. The record stays linked, and
 * walks skip it, until Release drops the last reference and pushes it onto the free stack. Each
 * variable that stores an object holds a reference.
 */
#include "runtime/language/objects.h"

#include <algorithm>

#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"
#include "runtime/language/object_counters.h"
#include "runtime/language/object_handles.h"
#include "runtime/language/strings.h"
#include "runtime/language/vectors.h"
#include "runtime/language/words.h"

extern "C" {
// tagOf reads the word that a type word points to, so a field type that refers to one of these
// variables reads as its tag.
int32_t __tbIntType = tarsk::kIntTag;
int32_t __tbFltType = tarsk::kFloatTag;
int32_t __tbStrType = tarsk::kStringTag;
int32_t __tbCStrType = tarsk::kCStringTag;
}

namespace tarsk {
namespace {

// Records per arena block; a block takes recordSize bytes for each of them.
constexpr uint32_t kBlockRecords = 512;

tbObject* nextOf(const tbObject* record) { return fromWord<tbObject>(record->next); }
tbObject* prevOf(const tbObject* record) { return fromWord<tbObject>(record->prev); }
tbObjType* typeOf(const tbObject* object) { return fromWord<tbObjType>(object->type); }
// New always stores the type's word, so a record it hands out is never taken for a sentinel.
bool isSentinel(const tbObject* record) { return record->type == 0; }
// Field words sit right after the record header, and a type's field-type words sit right after its
// tbObjType.
uint32_t* fieldWords(tbObject* object) { return reinterpret_cast<uint32_t*>(object + 1); }
const uint32_t* fieldTypes(const tbObjType* type) { return reinterpret_cast<const uint32_t*>(type + 1); }
// For example, a type with 3 fields takes sizeof(tbObject) + 12 bytes per record.
size_t recordSize(const tbObjType* type) { return sizeof(tbObject) + 4 * size_t(type->fieldCount); }

// Both neighbours must be valid records, so the record must currently be linked into a list.
void unlink(tbObject* record) {
    prevOf(record)->next = record->next;
    nextOf(record)->prev = record->prev;
}

// Puts the record between position and its predecessor. With position = &type->used, this appends
// it at the end of the used list.
void linkBefore(tbObject* record, tbObject* position) {
    record->next = toWord(position);
    record->prev = position->prev;
    prevOf(position)->next = toWord(record);
    position->prev = toWord(record);
}

// The free list is a stack linked through `next` alone, ending at the free sentinel:
// New takes the record released last, whose memory is still in the cache.
void pushFree(tbObjType* type, tbObject* record) {
    // Only `next` is written, so `prev` of a free record is stale until linkBefore sets it.
    record->next = type->free.next;
    type->free.next = toWord(record);
}

// The fields New and Delete must visit: those holding vectors (allocated by New),
// strings and objects (released by Delete), in field order. Every other field is
// a plain word that New zeroes. Built on a type's first New and kept in its free
// sentinel's `fields` word, which no walk reads (sentinels have no fields).
struct FieldPlan {
    struct Entry {
        uint32_t index;
        uint32_t tag;
        uint32_t typeWord;
    };
    // Lets New skip withVectors entirely when the type has no vector fields.
    uint32_t vectorCount;
    uint32_t count;
    Entry* begin() { return reinterpret_cast<Entry*>(this + 1); }
    Entry* end() { return begin() + count; }
};

FieldPlan* planOf(const tbObjType* type) { return fromWord<FieldPlan>(type->free.fields); }
bool isVisited(uint32_t tag) { return tag == kStringTag || tag == kObjectTag || tag == kVectorTag; }

void buildPlan(tbObjType* type) {
    const uint32_t* types = fieldTypes(type);
    uint32_t count = 0;
    // The first pass only counts the visited fields, so one arena allocation can hold the header
    // and every entry.
    for (uint32_t i = 0; i < type->fieldCount; ++i) count += isVisited(tagOf(types[i]));
    auto* plan = static_cast<FieldPlan*>(arenaAlloc(sizeof(FieldPlan) + count * sizeof(FieldPlan::Entry)));
    if (!plan) runtimeError("Out of memory");
    FieldPlan::Entry* entry = plan->begin();
    for (uint32_t i = 0; i < type->fieldCount; ++i) {
        uint32_t tag = tagOf(types[i]);
        if (!isVisited(tag)) continue;
        *entry++ = {i, tag, types[i]};
        plan->vectorCount += tag == kVectorTag;
    }
    plan->count = count;
    type->free.fields = toWord(plan);
}

// The slow paths of New, kept out of line so that its common path saves no registers.
[[gnu::noinline]] tbObject* withVectors(tbObject* object, FieldPlan* plan) {
    uint32_t* fields = fieldWords(object);
    for (const FieldPlan::Entry& entry : *plan)
        if (entry.tag == kVectorTag) fields[entry.index] = vectorAlloc(fromWord<tbVecType>(entry.typeWord));
    return object;
}

void addBlock(tbObjType* type) {
    // Builds the plan before the type's first block, so planOf is already set when New reads it.
    if (!type->free.fields) buildPlan(type);
    size_t size = recordSize(type);
    auto* block = static_cast<uint8_t*>(arenaAlloc(size * kBlockRecords));
    if (!block) runtimeError("Out of memory");
    // Pushing in reverse leaves record 0 on top, so New hands out a block's records in address
    // order.
    for (uint32_t i = kBlockRecords; i-- > 0;) pushFree(type, reinterpret_cast<tbObject*>(block + i * size));
}

// Releases and clears the fields that hold strings, objects and vectors.
[[gnu::noinline]] void releaseFields(tbObject* object, FieldPlan* plan) {
    uint32_t* fields = fieldWords(object);
    for (const FieldPlan::Entry& entry : *plan) {
        uint32_t value = fields[entry.index];
        // The field is zeroed before its value is released, so anything that runs during the
        // release finds nothing there to release again.
        fields[entry.index] = 0;
        if (entry.tag == kVectorTag)
            vectorFree(value, fromWord<tbVecType>(entry.typeWord));
        else
            releaseValue(entry.tag, value);
    }
}

[[gnu::noinline]] tbObject* newInNewBlock(tbObjType* type) {
    addBlock(type);
    // The retry now finds a non-empty free stack and takes the common path.
    return __tbObjNew(type);
}

void requireObject(const tbObject* object) {
    if (!object) runtimeError("Object does not exist");
}

// The first record from `record` onwards (in the walk's direction) that still exists.
template <tbObject* (*step)(const tbObject*)>
tbObject* existingFrom(tbObject* record) {
    while (!isSentinel(record) && !record->fields) record = step(record);
    // Deleted records that are still linked (fields zero) are stepped over; reaching the sentinel
    // gives null.
    return isSentinel(record) ? nullptr : record;
}

void count(tbObject* object) {
    if (object) ++object->references;
}

// In the counted form the variable holds a reference. The new object is counted before the old one
// is released, so moving to the same object never frees it. The result is 1 while an object is
// found and 0 at the end, when the variable becomes null.
int32_t eachStep(uint32_t* variable, tbObject* found, bool counted) {
    if (counted) {
        count(found);
        __tbObjRelease(fromWord<tbObject>(*variable));
    }
    *variable = toWord(found);
    return found ? 1 : 0;
}

tbObject* existingAfter(uint32_t variable) {
    auto* current = fromWord<tbObject>(variable);
    // In the counted form the variable's reference keeps a deleted current record linked, so its
    // `next` still leads onward.
    return current ? existingFrom<nextOf>(nextOf(current)) : nullptr;
}

}  // namespace

uint32_t tagOf(uint32_t typeWord) { return *fromWord<uint32_t>(typeWord); }

// Tags other than string and object are plain values with nothing to release.
void releaseValue(uint32_t tag, uint32_t value) {
    if (tag == kStringTag) stringRelease(fromWord<tbString>(value));
    if (tag == kObjectTag) __tbObjRelease(fromWord<tbObject>(value));
}

}  // namespace tarsk

using namespace tarsk;

extern "C" {

tbObject* __tbObjNew(tbObjType* type) {
    // The free stack is empty when its sentinel's `next` points back at itself.
    if (type->free.next == toWord(&type->free)) return newInNewBlock(type);
    tbObject* object = nextOf(&type->free);
    type->free.next = object->next;
    uint32_t* fields = fieldWords(object);
    std::fill_n(fields, type->fieldCount, 0u);
    // A nonzero fields word is what marks the object as existing; Delete zeroes it.
    object->fields = toWord(fields);
    object->type = toWord(type);
    object->references = 1;
    // Appends at the end of the used list, so First and Next walk in creation order unless
    // InsBefore or InsAfter moved records.
    linkBefore(object, &type->used);
    // activeObjectCount drops on Delete and unreleasedObjectCount drops on the last Release, so
    // the difference between them counts deleted objects that are still referenced.
    ++activeObjectCount;
    ++unreleasedObjectCount;
    FieldPlan* plan = planOf(type);
    return plan->vectorCount ? withVectors(object, plan) : object;
}

void __tbObjDelete(tbObject* object) {
    // Deleting null or an already deleted object does nothing.
    if (!object || !object->fields) return;
    // Cleared first, so a second Delete of this object that is reached during the field releases
    // returns at once.
    object->fields = 0;
    FieldPlan* plan = planOf(typeOf(object));
    if (plan->count) releaseFields(object, plan);
    // Skips the map lookup when no handle has been given out since the last reset.
    if (handlesGiven) forgetHandle(object);
    --activeObjectCount;
    // Drops the reference New gave. The record stays linked until every variable holding it lets
    // go.
    __tbObjRelease(object);
}

void __tbObjDeleteEach(tbObjType* type) {
    // The current record is pinned so that releases done by Delete cannot move it
    // (or its successor) to the free list while the walk stands on it.
    tbObject* record = nextOf(&type->used);
    if (!isSentinel(record)) count(record);
    while (!isSentinel(record)) {
        __tbObjDelete(record);
        // `next` is read while the record is still pinned, so its links are still valid.
        tbObject* next = nextOf(record);
        if (!isSentinel(next)) count(next);
        __tbObjRelease(record);
        record = next;
    }
}

void __tbObjRelease(tbObject* object) {
    // The type is read before the record is moved, and the record goes to the free stack only when
    // its count reaches zero.
    if (!object || --object->references != 0) return;
    tbObjType* type = typeOf(object);
    unlink(object);
    pushFree(type, object);
    --unreleasedObjectCount;
}

void __tbObjStore(uint32_t* variable, tbObject* object) {
    // Counting the new object before releasing the old one keeps a store of the same object from
    // freeing it in between.
    count(object);
    __tbObjRelease(fromWord<tbObject>(*variable));
    *variable = toWord(object);
}

int32_t __tbObjCompare(tbObject* a, tbObject* b) {
    uint32_t fieldsA = a ? a->fields : 0;
    uint32_t fieldsB = b ? b->fields : 0;
    // Objects are compared by their fields word, so a deleted object equals null. For example, a
    // deleted object against null gives 0 then 0, so the result is 0. Any other pair gives 1.
    return fieldsA == fieldsB ? 0 : 1;
}

tbObject* __tbObjFirst(tbObjType* type) { return existingFrom<nextOf>(nextOf(&type->used)); }
tbObject* __tbObjLast(tbObjType* type) { return existingFrom<prevOf>(prevOf(&type->used)); }

tbObject* __tbObjNext(tbObject* object) {
    requireObject(object);
    return existingFrom<nextOf>(nextOf(object));
}

tbObject* __tbObjPrev(tbObject* object) {
    requireObject(object);
    return existingFrom<prevOf>(prevOf(object));
}

tbObject* __tbObjInsBefore(tbObject* object, tbObject* target) {
    requireObject(object);
    requireObject(target);
    // Unlinking the object and linking it before itself would leave its links pointing at itself,
    // so this case returns with the list unchanged.
    if (object == target) return object;
    unlink(object);
    linkBefore(object, target);
    return object;
}

tbObject* __tbObjInsAfter(tbObject* object, tbObject* target) {
    requireObject(object);
    requireObject(target);
    if (object == target) return object;
    unlink(object);
    // "After target" means before target's successor, which is the used sentinel when target is
    // last.
    linkBefore(object, nextOf(target));
    return object;
}

int32_t __tbObjEachFirst(uint32_t* variable, tbObjType* type) { return eachStep(variable, __tbObjFirst(type), true); }
int32_t __tbObjEachNext(uint32_t* variable) { return eachStep(variable, existingAfter(*variable), true); }
// The forms ending in 2 store the pointer without taking a reference or releasing the old one.
int32_t __tbObjEachFirst2(uint32_t* variable, tbObjType* type) {
    return eachStep(variable, __tbObjFirst(type), false);
}
int32_t __tbObjEachNext2(uint32_t* variable) { return eachStep(variable, existingAfter(*variable), false); }

void __tbNullObjEx() { runtimeError("Object does not exist"); }
}
