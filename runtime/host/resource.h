// Resources carried inside an executable file: payloads appended after the ELF
// contents, each followed by a trailer {int32 id, uint32 size, "TARSKRES"}.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarsk {

constexpr int32_t kModuleImageResource = 1111;
// A standalone program's usage text, printed by `PROGRAM --help`.
constexpr int32_t kUsageResource = 1112;

struct Resource {
    int32_t id;
    std::span<const uint8_t> payload;
};

// Reads the resource with that id from the file; false when it carries none.
bool readResource(const std::string& file, int32_t id, std::vector<uint8_t>& payload);

// Writes a copy of the executable `program` with the resources attached, executable by
// all; false (with a reason) on any failure.
bool writeWithResources(const std::string& program, const std::string& output, std::span<const Resource> resources,
                        std::string& error);

}  // namespace tarsk
