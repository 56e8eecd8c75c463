// Checks of the tables a loaded module image carries for the runtime: its unwind tables,
// which the unwinder trusts, and its line table, which runtime errors read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarsk {

// Whether the unwind tables at `offset` of the loaded, relocated code are whole: records
// inside the code up to a zero terminator, each FDE naming an earlier CIE and a code range
// inside the image, CIEs with the augmentations compiled code uses ("zR", "zRS"), and
// call frame instructions that are known, in bounds, name real registers and never
// restore a state they did not remember (the unwinder would crash, or run expressions).
bool unwindTablesSound(const uint8_t* code, size_t codeSize, size_t offset);

// Whether the line table at `offset` ends with a zero entry inside the code, and each entry
// names code of the image and a NUL-terminated file name inside it.
bool lineTableSound(const uint8_t* code, size_t codeSize, size_t offset);

}  // namespace tarsk
