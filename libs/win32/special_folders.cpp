/*
 * Turns folder numbers into paths built from $HOME, $XDG_CONFIG_HOME, $XDG_DATA_HOME and the
 * user-dirs.dirs file. Each call reads the environment and that file afresh, so changes are picked
 * up without restarting.
 */
#include "special_folders.h"

#include <cstdlib>
#include <fstream>

namespace tarsk::win32 {
namespace {

// An unset variable and an empty one both give "".
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string configHome(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset.
    return config.empty() ? home + "/.config" : config;
}

// A user folder from "user-dirs.dirs" (lines such as XDG_MUSIC_DIR="$HOME/Music"),
// else the usual name under the home folder.
std::string userFolder(const std::string& home, const std::string& key, const std::string& usual) {
    // If the file is missing, getline fails at once and the usual folder name is used.
    std::ifstream dirs(configHome(home) + "/user-dirs.dirs");
    std::string prefix = "XDG_" + key + "_DIR=\"";
    for (std::string line; std::getline(dirs, line);) {
        // The prefix test runs first, so back() is never called on an empty line.
        if (line.rfind(prefix, 0) != 0 || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // Only a leading $HOME is expanded: "$HOME/Music" becomes home + "/Music". A value that is
        // still not absolute is skipped.
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return home + "/" + usual;
}

}  // namespace

std::optional<std::string> specialFolder(int folder) {
    std::string home = environment("HOME");
    // Without $HOME every number gives nothing, even 26 and 28 when their XDG variables are set.
    if (home.empty()) return std::nullopt;
    switch (folder) {
        case 0: return userFolder(home, "DESKTOP", "Desktop");
        case 5: return userFolder(home, "DOCUMENTS", "Documents");
        case 13: return userFolder(home, "MUSIC", "Music");
        case 14: return userFolder(home, "VIDEOS", "Videos");
        case 26: return configHome(home);
        case 28: {
            std::string data = environment("XDG_DATA_HOME");
            // XDG_DATA_HOME is returned as set, without an absolute-path check.
            return data.empty() ? home + "/.local/share" : data;
        }
        case 39: return userFolder(home, "PICTURES", "Pictures");
        case 40: return home;
        default: return std::nullopt;
    }
}

}  // namespace tarsk::win32
