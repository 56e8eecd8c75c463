// The special folders of the program's design on Linux: the XDG base and user folders.
#pragma once

#include <optional>
#include <string>

namespace tarsk::win32 {

// The folder (UTF-8, no trailing "/") of a special-folder number: 0 desktop, 5 documents,
// 13 music, 14 videos, 26 configuration, 28 local application data ($XDG_DATA_HOME),
// 39 pictures, 40 the home folder. Nothing for other numbers or without $HOME.
std::optional<std::string> specialFolder(int folder);

}  // namespace tarsk::win32
