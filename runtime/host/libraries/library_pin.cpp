#include "runtime/host/libraries/library_pin.h"

#include <dlfcn.h>
#include <link.h>

namespace tarsk {

std::vector<std::string> loadedObjects() {
    std::vector<std::string> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &objects);
    return objects;
}

void keepLoaded(const std::vector<std::string>& libraries) {
    // The extra reference is never closed.
    for (const std::string& name : libraries) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace tarsk
