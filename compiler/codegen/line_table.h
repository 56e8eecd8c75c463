// The line table of a compiled unit: the C compiler's line marks (from the Basic line
// directives) turned into (address, line, file name) entries that the image carries. The
// unit's own C helpers get line 0 at their start: code that belongs to no Basic line.
#pragma once

#include <string>

namespace tarsk::compiler {

// `assembly` (compiled with line information) with a label at every line mark and the
// table of those labels appended to section kLineTableSection.
std::string withLineTable(const std::string& assembly);

}  // namespace tarsk::compiler
