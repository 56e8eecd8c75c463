/*
 * Collects every loaded object whose name contains "_dri.so" or "libgallium" and passes them to
 * keepLoaded in one call.
 */
#include "runtime/graphics/gl/driver_pin.h"

#include "runtime/host/libraries/library_pin.h"

namespace tarsk {

void keepGlDriverLoaded() {
    std::vector<std::string> drivers;
    for (const std::string& name : loadedObjects())
        if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos)
            drivers.push_back(name);
    keepLoaded(drivers);
}

}  // namespace tarsk
