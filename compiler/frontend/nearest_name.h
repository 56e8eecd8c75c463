// Suggesting the known name nearest to a misspelt one ("did you mean TurnEntity?").
#pragma once

#include <string>
#include <vector>

namespace tarsk::compiler {

// Of `candidates` (names as shown), the one closest to `written` ignoring case, when it
// is close enough to be a likely misspelling (at most one edit in four letters, a letter
// swap counting as one); "" otherwise.
std::string nearestName(const std::string& written, const std::vector<std::string>& candidates);

}  // namespace tarsk::compiler
