// The temporary names a file is written under before it replaces the real one:
// "<file>.<process id>-<n>.partial" beside it, and the removal of those a killed
// process left behind.
#pragma once

#include <string>

namespace tarsk {

// A new file beside finalPath, open for writing with the mode of the file it will
// replace; its name goes to tempPath. Temporaries of finalPath left by processes that
// no longer run are removed first. -1 when no temporary can be made there.
int createTemporary(const std::string& finalPath, std::string& tempPath);

// The first time this process opens a file of a folder: removes every temporary there left
// by processes that no longer run (later ones go when their file is written again).
void removeStaleTemporariesOnce(const std::string& path);

}  // namespace tarsk
