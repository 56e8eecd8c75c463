// The user command reference (docs/commands/) checked against the registration table:
// one file per command module, one entry per registered command, each entry's
// signature line written from the command's registered signature, and a one-page sheet
// of every signature line.
#pragma once

#include <string>
#include <vector>

namespace tarsk::reference {

struct Command {
    std::string name;       // "LoadTexture"
    std::string signature;  // the registered signature, "%LoadTexture$file%flags=1"
};

struct Module {
    std::string name;  // "system", "basic", ... "tarsk3d": the reference file's stem
    std::vector<Command> commands;
};

// The modules that register commands for programs, in registration order (names
// starting with '_' are the runtime's own entry points and are left out).
std::vector<Module> registeredModules();

// "%LoadTexture$file%flags=1" -> "LoadTexture%(file$, flags% = 1)";
// "PositionEntity%entity#x#y#z%global=0" -> "PositionEntity entity%, x#, y#, z#, global% = 0".
std::string signatureLine(const std::string& signature);

// What a reference file says against its module.
struct FileCheck {
    std::vector<std::string> missing;   // registered commands with no entry
    std::vector<std::string> unknown;   // entries naming no command of the module
    std::vector<std::string> stale;     // entries whose signature line is not the generated one
    std::string updated;                // the file with every signature line rewritten
};

// Entries are "### Name" headings; the first line after one that is a single code span
// is its signature line, inserted when absent.
FileCheck checkFile(const Module& module, const std::string& text);

// The file name of the one-page sheet beside the module pages.
inline constexpr const char* kSheetFile = "sheet.md";

// The sheet: every command's signature line by module, each linking to its entry.
std::string commandSheet(const std::vector<Module>& modules);

}  // namespace tarsk::reference
