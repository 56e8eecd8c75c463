// Standalone programs: the runtime executable with a module image (and a usage text)
// attached. The runtime lies beside tarsk in a build, in ../lib/tarsk/ when installed.
#include <filesystem>

#include "compiler/driver/driver_commands.h"
#include "runtime/host/resource.h"
#include "runtime/host/system_paths.h"

namespace tarsk {

std::string runtimeExecutable() {
    std::string beside = executableFolder() + "tarsk-runtime";
    std::string installed = executableFolder() + "../lib/tarsk/tarsk-runtime";
    std::error_code error;
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) return installed;
    return beside;
}

bool writeStandaloneProgram(const std::string& output, const std::vector<uint8_t>& image, const std::string& usageFile,
                            std::string& error) {
    std::vector<uint8_t> usage;
    if (!usageFile.empty() && !readFile(usageFile, usage)) {
        error = "cannot read " + usageFile;
        return false;
    }
    std::vector<Resource> resources{{kModuleImageResource, image}};
    if (!usageFile.empty()) resources.push_back({kUsageResource, usage});
    return writeWithResources(runtimeExecutable(), output, resources, error);
}

}  // namespace tarsk
