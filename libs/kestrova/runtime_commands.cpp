#include "runtime_commands.h"

#include <dlfcn.h>

namespace kestrova {

const RuntimeCommands& runtimeCommands() {
    static const RuntimeCommands commands = [] {
        RuntimeCommands found;
        found.readPixelFast = reinterpret_cast<decltype(found.readPixelFast)>(dlsym(RTLD_DEFAULT, "_freadpixelfast"));
        found.writePixelFast = reinterpret_cast<decltype(found.writePixelFast)>(dlsym(RTLD_DEFAULT, "_fwritepixelfast"));
        found.lockBuffer = reinterpret_cast<decltype(found.lockBuffer)>(dlsym(RTLD_DEFAULT, "_flockbuffer"));
        found.unlockBuffer = reinterpret_cast<decltype(found.unlockBuffer)>(dlsym(RTLD_DEFAULT, "_funlockbuffer"));
        return found;
    }();
    return commands;
}

}  // namespace kestrova
