/*
 * Maps a file name to a MIME type by its ending and a MIME type to icon names, from the shared
 * MIME database in the XDG data folders. The suffix globs are read once into a static list that
 * mimeTypeOfName scans on every call. The icons and generic-icons files are opened afresh on each
 * lookup.
 */
#include "icons/mime_types.h"

#include <strings.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrova::icons {
namespace {

// Keeps empty fields between separators but none after a final one: "a::b:" gives a, an empty part
// and b.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

bool endsWith(const std::string& name, const std::string& suffix, bool caseSensitive) {
    if (suffix.size() > name.size()) return false;
    const char* tail = name.c_str() + name.size() - suffix.size();
    return caseSensitive ? suffix == tail : strcasecmp(tail, suffix.c_str()) == 0;
}

// The value of `key` in a "key:value" file of the database, the first folder that has it.
std::string lookUp(const std::string& file, const std::string& key) {
    // The key must be followed directly by a colon, so text/plain never matches a line for a
    // longer type that starts with it.
    for (const std::string& folder : dataFolders()) {
        std::ifstream in(folder + "/mime/" + file);
        std::string line;
        while (std::getline(in, line))
            if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ':')
                return line.substr(key.size() + 1);
    }
    return "";
}

struct Glob {
    int weight;
    std::string mimeType, suffix;
    bool caseSensitive;
};

// The "*.suffix" globs of the first folder that has a database (the ones that name by
// extension), read once.
const std::vector<Glob>& suffixGlobs() {
    static const std::vector<Glob> globs = [] {
        std::vector<Glob> read;
        for (const std::string& folder : dataFolders()) {
            std::ifstream in(folder + "/mime/globs2");
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty() || line[0] == '#') continue;
                std::vector<std::string> fields = split(line, ':');
                // Lines read weight:type:pattern with optional flags; only a star followed by
                // literal text is kept, so *.tar.gz gives .tar.gz while *.[ch] and a bare star are
                // skipped.
                if (fields.size() < 3 || fields[2].size() < 2 || fields[2][0] != '*') continue;
                std::string suffix = fields[2].substr(1);
                if (suffix.find_first_of("*?[") != std::string::npos) continue;
                bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
                read.push_back({std::atoi(fields[0].c_str()), fields[1], suffix, caseSensitive});
            }
            // Later folders are read only while no usable glob has been found.
            if (!read.empty()) break;
        }
        return read;
    }();
    return globs;
}

}  // namespace

std::vector<std::string> dataFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home) folders.push_back(home);
    else if (const char* user = std::getenv("HOME")) folders.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& dir : split(dirs && *dirs ? dirs : "/usr/local/share:/usr/share", ':'))
        if (!dir.empty()) folders.push_back(dir);
    return folders;
}

std::string mimeTypeOfName(const std::string& name) {
    const Glob* best = nullptr;
    for (const Glob& glob : suffixGlobs()) {
        if (!endsWith(name, glob.suffix, glob.caseSensitive)) continue;
        // For a.tar.gz, *.gz and *.tar.gz at equal weight both match and the longer .tar.gz wins;
        // at equal weight and length the earlier glob stays.
        if (!best || glob.weight > best->weight || (glob.weight == best->weight && glob.suffix.size() > best->suffix.size()))
            best = &glob;
    }
    return best ? best->mimeType : "";
}

std::vector<std::string> iconNamesOf(const std::string& mimeType) {
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        if (!name.empty()) names.push_back(name);
    };
    // Names are not de-duplicated, so a generic icon equal to the media-type fallback appears
    // twice.
    add(lookUp("icons", mimeType));
    std::string dashed = mimeType;
    for (char& c : dashed)
        if (c == '/') c = '-';
    add(dashed);
    add(lookUp("generic-icons", mimeType));
    size_t slash = mimeType.find('/');
    if (slash != std::string::npos) add(mimeType.substr(0, slash) + "-x-generic");
    return names;
}

}  // namespace kestrova::icons
