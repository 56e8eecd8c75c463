/*
 * Looks each runtime command up once, by name, among the symbols already loaded into the process.
 * The static's initialisation is thread-safe, and a name not found leaves its pointer null for
 * ready() to report.
 */
#include "runtime_commands.h"

#include <dlfcn.h>

namespace kestrova {

const RuntimeCommands& runtimeCommands() {
    static const RuntimeCommands commands = [] {
        RuntimeCommands found;
        found.readPixelFast = reinterpret_cast<decltype(found.readPixelFast)>(dlsym(RTLD_DEFAULT, "_freadpixelfast"));
        found.writePixelFast = reinterpret_cast<decltype(found.writePixelFast)>(dlsym(RTLD_DEFAULT, "_fwritepixelfast"));
        found.writeArgbRows = reinterpret_cast<decltype(found.writeArgbRows)>(dlsym(RTLD_DEFAULT, "tarsk_write_argb_rows"));
        return found;
    }();
    return commands;
}

}  // namespace kestrova
