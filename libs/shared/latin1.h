// Text at the boundary between the program (8-bit Latin-1) and the system (UTF-8).
#pragma once

#include <string>

namespace tarsk::libs {

// Characters without a Latin-1 form become "?"; malformed bytes count as Latin-1.
std::string utf8ToLatin1(const std::string& text);
std::string latin1ToUtf8(const std::string& text);

}  // namespace tarsk::libs
