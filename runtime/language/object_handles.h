// Integer handles of objects: handed out in increasing order, never reused in a run.
#pragma once

#include "runtime/language/objects.h"

namespace tarsk {

// Whether any object was given a handle since the last reset: Delete looks the
// object up only then.
inline bool handlesGiven = false;
// Erases the object's handle entries (Delete).
void forgetHandle(const tbObject* object);
// Empties both tables and restarts the counter (basic module create).
void handlesReset();

}  // namespace tarsk
