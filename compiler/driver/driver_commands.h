// The subcommands of the tarsk tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarsk {

using Arguments = std::vector<std::string>;

int imageCommand(const Arguments& args);
int buildCommand(const Arguments& args);
int runCommand(const Arguments& args);
int commandsCommand(const Arguments& args);
// Programs given as Basic source (".tb"): compile_command.cpp.
int compileCommand(const Arguments& args);
int runSourceOrImage(const Arguments& args);
int buildSourceOrImage(const Arguments& args);

// Reads a whole file; false when it cannot be read.
bool readFile(const std::string& path, std::vector<uint8_t>& contents);
// Writes a file through a temporary name renamed over the old one.
bool writeFile(const std::string& path, const std::vector<uint8_t>& contents);

// standalone_program.cpp: the runtime executable that standalone programs are made of.
std::string runtimeExecutable();
// Writes `output`: the runtime with the image attached, and the text of `usageFile`
// (none when empty) for `output --help`; false with a reason on failure.
bool writeStandaloneProgram(const std::string& output, const std::vector<uint8_t>& image, const std::string& usageFile,
                            std::string& error);

}  // namespace tarsk
