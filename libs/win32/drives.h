// Drive letters on Linux: "C:" is the root of the file system; mounted removable media
// (mount points under /media and /run/media) follow as "D:" onward in mount-point order.
#pragma once

#include <optional>
#include <string>

namespace tarsk::win32 {

struct Drive {
    std::string folder;      // the mount point (UTF-8)
    std::string fileSystem;  // its type, "" when it is not listed
};

// The drive of a root such as "C:\", "d:" or "E:/"; nothing for a letter with no drive
// or a text that is no drive root.
std::optional<Drive> driveOf(const std::string& root);

}  // namespace tarsk::win32
