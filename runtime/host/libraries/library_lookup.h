// Finding and opening the shared libraries that programs name as "name.dll".
#pragma once

#include <string>
#include <vector>

namespace tarsk {

// The files tried for a library name, in order: the name as given, then "name.so" and
// "libname.so" (also lower-cased) beside the executable, then in "../lib/tarsk/" from it
// (an installed prefix), then the same names through the system's search, then under
// "$tarskpath/userlibs/".
std::vector<std::string> libraryCandidates(const std::string& name);

// dlopen of the first candidate that loads; nullptr when none does. The system libraries
// it brings in stay loaded for the process's life. `why`, when given, receives on failure
// where the library was looked for, or the loader's reason for a file that exists but
// would not load (a missing dependency).
void* openLibrary(const std::string& name, std::string* why = nullptr);

}  // namespace tarsk
