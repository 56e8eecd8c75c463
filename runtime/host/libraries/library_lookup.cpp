#include "runtime/host/libraries/library_lookup.h"

#include <dlfcn.h>

#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "runtime/host/libraries/library_pin.h"
#include "runtime/host/system_paths.h"

namespace tarsk {
namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

void addOnce(std::vector<std::string>& list, std::string item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

std::filesystem::path folderOf(const std::string& file) {
    std::error_code error;
    return std::filesystem::weakly_canonical(file, error).parent_path();
}

// Keeps the libraries that loading `library` brought in from other folders (the system's):
// they keep process-wide state that is not made to be unloaded and loaded again. Libraries
// beside it (our own helper libraries) unload with it, in the program's order.
void keepSystemDependencies(void* library, const std::vector<std::string>& loadedBefore) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return;
    std::filesystem::path home = folderOf(map->l_name);
    std::vector<std::string> system;
    for (const std::string& name : loadedObjects())
        if (std::find(loadedBefore.begin(), loadedBefore.end(), name) == loadedBefore.end() && folderOf(name) != home)
            system.push_back(name);
    keepLoaded(system);
}

// "a.so or liba.so in /x/, /y/ and the system's library path": the files tried, by name
// and folder.
std::string lookedFor(const std::vector<std::string>& candidates) {
    std::vector<std::string> names, folders;
    for (const std::string& candidate : candidates) {
        size_t slash = candidate.rfind('/');
        addOnce(names, candidate.substr(slash == std::string::npos ? 0 : slash + 1));
        addOnce(folders, slash == std::string::npos ? "the system's library path" : candidate.substr(0, slash + 1));
    }
    auto joined = [](const std::vector<std::string>& items, const char* last) {
        std::string text;
        for (size_t i = 0; i < items.size(); ++i)
            text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
        return text;
    };
    return "looked for " + joined(names, " or ") + " in " + joined(folders, " and ");
}

}  // namespace

std::vector<std::string> libraryCandidates(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string file = path.substr(folder.size());
    std::string stem = file;
    if (stem.size() > 4 && lowered(stem.substr(stem.size() - 4)) == ".dll") stem.resize(stem.size() - 4);

    std::vector<std::string> forms;
    addOnce(forms, stem + ".so");
    addOnce(forms, "lib" + stem + ".so");
    addOnce(forms, lowered(stem) + ".so");
    addOnce(forms, "lib" + lowered(stem) + ".so");

    std::vector<std::string> candidates;
    if (!folder.empty()) {
        addOnce(candidates, path);
        for (const std::string& form : forms) addOnce(candidates, folder + form);
        return candidates;
    }
    std::string beside = executableFolder();
    addOnce(candidates, beside + file);
    for (const std::string& form : forms) addOnce(candidates, beside + form);
    std::string installed = (std::filesystem::path(beside) / "../lib/tarsk/").lexically_normal().string();
    for (const std::string& form : forms) addOnce(candidates, installed + form);
    for (const std::string& form : forms) addOnce(candidates, form);
    if (const char* tarskpath = std::getenv("tarskpath"); tarskpath && *tarskpath) {
        std::string userlibs = std::string(tarskpath) + "/userlibs/";
        addOnce(candidates, userlibs + file);
        for (const std::string& form : forms) addOnce(candidates, userlibs + form);
    }
    return candidates;
}

void* openLibrary(const std::string& name, std::string* why) {
    std::vector<std::string> loadedBefore = loadedObjects();
    std::vector<std::string> candidates = libraryCandidates(name);
    std::string refusal;
    for (const std::string& candidate : candidates) {
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            keepSystemDependencies(handle, loadedBefore);
            return handle;
        }
        std::error_code error;
        const char* reason = dlerror();
        if (refusal.empty() && reason && candidate.find('/') != std::string::npos &&
            std::filesystem::exists(candidate, error))
            refusal = reason;
    }
    if (why) {
        if (!refusal.empty()) {
            *why = refusal;
        } else {
            *why = lookedFor(candidates);
        }
    }
    return nullptr;
}

}  // namespace tarsk
