/*
 * normalizedPath rewrites "\" to "/" and "C:" to the root. resolvePath returns that name when it
 * exists. Otherwise it rebuilds the name one component at a time, swapping in
 * caseInsensitiveEntry's match for each component missing as written. After the first component
 * with no match, the rest is copied unchanged.
 */
#include "runtime/io/path_resolution.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <optional>

namespace tarsk {
namespace {

bool exists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a dangling link still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

// The first entry of folder (byte order) equal to name ignoring case.
std::optional<std::string> caseInsensitiveEntry(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        // The smallest match in byte order wins: with "Data" and "DATA" both present, "DATA" is
        // chosen because 'A' sorts before 'a'.
        if (!best || *best > entry->d_name) best = entry->d_name;
    }
    closedir(dir);
    return best;
}

}  // namespace

std::string normalizedPath(std::string_view programPath) {
    std::string path(programPath);
    for (char& c : path)
        if (c == '\\') c = '/';
    // For example, "C:\games\a.txt" becomes "/games/a.txt", and "c:" alone becomes "/".
    if (path.size() >= 2 && (path[0] == 'c' || path[0] == 'C') && path[1] == ':') {
        path.erase(0, 2);
        if (path.empty() || path[0] != '/') path.insert(0, 1, '/');
    }
    return path;
}

std::string resolvePath(std::string_view programPath) {
    if (programPath.find('\0') != std::string_view::npos) return "";
    std::string path = normalizedPath(programPath);
    if (path.empty() || exists(path)) return path;

    std::string resolved = path[0] == '/' ? "/" : "";
    size_t begin = resolved.size();
    bool matching = true;
    // Using <= lets the text after the last separator be processed as a component. For example,
    // "/Games/A.TXT" with a folder "/games" holding "a.txt" gives "/games/a.txt".
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(begin, end - begin);
        if (!component.empty()) {
            std::string candidate = resolved + component;
            if (matching && component != "." && component != ".." && !exists(candidate)) {
                if (auto entry = caseInsensitiveEntry(resolved, component)) {
                    candidate = resolved + *entry;
                } else {
                    matching = false;
                }
            }
            resolved = candidate;
        }
        // Separators are copied as written, so an empty component such as the middle of "a//b"
        // keeps both slashes.
        if (end < path.size()) resolved += '/';
        begin = end + 1;
    }
    return resolved;
}

}  // namespace tarsk
