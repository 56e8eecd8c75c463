// A file name as the program writes it (Latin-1, "\" or "/", drive letters) for the
// audio library, which resolves separators, drives and letter case itself.
#pragma once

#include <string>

#include "latin1.h"

namespace kestrova {

inline std::string systemPath(const char* path) { return tarsk::libs::latin1ToUtf8(path ? path : ""); }

}  // namespace kestrova
