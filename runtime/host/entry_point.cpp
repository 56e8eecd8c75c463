// The entry point of a standalone program: it runs the module image it carries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/host/command_line.h"
#include "runtime/host/image/image_runner.h"
#include "runtime/host/message_box.h"
#include "runtime/host/resource.h"
#include "runtime/host/system_paths.h"

namespace {

// `PROGRAM --help` (or -h) alone prints the usage text the program carries, when it carries one.
bool printedUsage(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0)) return false;
    std::vector<uint8_t> usage;
    if (!tarsk::readResource(tarsk::executablePath(), tarsk::kUsageResource, usage)) return false;
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return true;
}

}  // namespace

extern "C" [[noreturn]] void tbWinMain(int argc, char** argv) {
    if (printedUsage(argc, argv)) std::exit(0);
    std::vector<uint8_t> image;
    if (!tarsk::readResource(tarsk::executablePath(), tarsk::kModuleImageResource, image)) {
        tarsk::showMessageBox({"", "Unable to run Tarsk Basic module", false, false, nullptr});
        std::exit(-1);
    }
    std::string arguments = tarsk::argumentText(tarsk::processCommandLine(argc, argv));
    std::exit(tarsk::runModuleImage(image, arguments, nullptr));
}

int main(int argc, char** argv) { tbWinMain(argc, argv); }
