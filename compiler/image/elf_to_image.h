// Converting an x86-64 ELF relocatable object (non-PIC, small code model) into a
// module image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runtime/host/image/module_image.h"

namespace tarsk {

// The section of the line table: entries of three 32-bit words (code address, line,
// address of the file name).
inline constexpr const char* kLineTableSection = ".tb_lines";

// Lays out every allocated section in the code block behind a jump to "__MAIN",
// turns PC32/PLT32 relocations into relative and 32/32S into absolute entries (the
// addend stored in the field), carries .eh_frame under "__EH_FRAME" and the line table
// (section .tb_lines, zero-terminated) under "__LINES". Returns false
// with a message for anything an image cannot express.
bool elfToImage(std::span<const uint8_t> object, ModuleImage& image, std::string& error);

}  // namespace tarsk
