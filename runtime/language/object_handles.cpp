/*
 * Maps objects to integer handles and back through two ordered maps, numbering from a counter that
 * only grows until handlesReset clears everything. __tbObjToHandle gives an existing object a
 * number on its first request and the same number after that, and it sets handlesGiven.
 * __tbObjFromHandle returns the object only when both the handle and the type match. forgetHandle
 * drops both entries.
 */
#include "runtime/language/object_handles.h"

#include <map>

#include "runtime/language/words.h"

namespace tarsk {
namespace {

std::map<const tbObject*, int32_t> handleOfObject;
std::map<int32_t, tbObject*> objectOfHandle;
int32_t lastHandle = 0;

}  // namespace

void forgetHandle(const tbObject* object) {
    auto found = handleOfObject.find(object);
    if (found == handleOfObject.end()) return;
    objectOfHandle.erase(found->second);
    handleOfObject.erase(found);
}

void handlesReset() {
    handleOfObject.clear();
    objectOfHandle.clear();
    lastHandle = 0;
    handlesGiven = false;
}

}  // namespace tarsk

using namespace tarsk;

extern "C" {

int32_t __tbObjToHandle(tbObject* object) {
    // A null or deleted object gets 0. Because the counter is incremented before use, 0 is never
    // handed out as a handle.
    if (!object || !object->fields) return 0;
    auto [entry, added] = handleOfObject.try_emplace(object, 0);
    if (added) {
        entry->second = ++lastHandle;
        handlesGiven = true;
        objectOfHandle.emplace(lastHandle, object);
    }
    return entry->second;
}

tbObject* __tbObjFromHandle(int32_t handle, tbObjType* type) {
    auto found = objectOfHandle.find(handle);
    // A known handle whose object has a different type yields null, the same as an unknown handle.
    if (found == objectOfHandle.end() || found->second->type != toWord(type)) return nullptr;
    return found->second;
}
}
