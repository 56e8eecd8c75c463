// Starting a program or opening a document the way the desktop does, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace tarsk::win32 {

enum class StartResult { Started, NotFound, Refused, NoHandler };

// A program path with `\` separators as the host writes it.
std::string hostPath(std::string path);
// Blank-separated words (no quoting: nothing is interpreted).
std::vector<std::string> splitArguments(const std::string& text);
// An executable regular file runs with `parameters` as its arguments in `folder` (its own
// folder when empty); another existing file or an address ("scheme://...") is handed to
// xdg-open. Paths are the host's (UTF-8).
StartResult startFile(const std::string& file, const std::string& parameters, const std::string& folder);

}  // namespace tarsk::win32
