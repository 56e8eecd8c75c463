// Keeping shared libraries loaded for the rest of the process.
#pragma once

#include <string>
#include <vector>

namespace tarsk {

// The file names of every object loaded in the process now.
std::vector<std::string> loadedObjects();

// Marks each loaded library never to be unloaded: its later dlclose leaves it mapped, so
// its process-wide state stays valid and leak reports can still name its frames at exit.
void keepLoaded(const std::vector<std::string>& libraries);

}  // namespace tarsk
