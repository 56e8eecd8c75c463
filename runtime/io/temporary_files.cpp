#include "runtime/io/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace tarsk {
namespace {

constexpr const char* kSuffix = ".partial";

// The process id in a temporary's name ("<base>.<pid>-<n>.partial"), or 0 when name
// is not a temporary of base.
long temporaryOwner(const std::string& name, const std::string& base) {
    // The name must be base followed by a dot: with base "a.txt", "a.txt.412-3.partial" gives 412,
    // and "a.txt.412-3.tmp" gives 0.
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return 0;
    const char* start = name.c_str() + base.size() + 1;
    char* end = nullptr;
    long pid = std::strtol(start, &end, 10);
    if (end == start || *end != '-' || pid <= 0) return 0;
    const char* counter = end + 1;
    std::strtoul(counter, &end, 10);
    if (end == counter || std::string(end) != kSuffix) return 0;
    return pid;
}

// EPERM still means the process exists, so only ESRCH counts as gone.
bool processRuns(long pid) { return kill(pid_t(pid), 0) == 0 || errno != ESRCH; }

// Removes the temporaries in `folder` left by processes that no longer run: those of
// `base`, or of every file when base is empty.
void removeStale(const std::string& folder, const std::string& base) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name, owner = base;
        // With no base, the owner is the name before the dot that precedes "<pid>-<n>". The search
        // starts before the suffix, so "a.txt.412-3.partial" yields "a.txt".
        if (owner.empty() && name.size() > std::strlen(kSuffix)) {
            size_t dot = name.rfind('.', name.size() - std::strlen(kSuffix) - 1);
            if (dot == std::string::npos || dot == 0) continue;
            owner = name.substr(0, dot);
        }
        long pid = temporaryOwner(name, owner);
        // Temporaries of this process are kept.
        if (pid != 0 && pid != long(getpid()) && !processRuns(pid)) unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// The folder of path with its trailing '/', and the name in it.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    size_t slash = path.rfind('/');
    // A bare name lies in the current folder.
    if (slash == std::string::npos) return {"./", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

void removeStaleTemporariesOnce(const std::string& path) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    std::string folder = splitPath(path).first;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Only the first caller for a folder sweeps it; the lock guards only the set, so the sweep
        // itself runs outside it.
        if (!swept.insert(folder).second) return;
    }
    removeStale(folder, "");
}

int createTemporary(const std::string& finalPath, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    auto [folder, base] = splitPath(finalPath);
    removeStale(folder, base);
    struct stat old;
    // The temporary takes the permission bits of the file it will replace, or 0666 (narrowed by
    // the umask) for a new file.
    mode_t mode = stat(finalPath.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%d-%u%s", int(getpid()), counter++, kSuffix);
        tempPath = finalPath + suffix;
        // O_EXCL never opens an existing name: on EEXIST the counter advances and another name is
        // tried, up to 100 times, while any other error stops at once.
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            // open narrowed the mode by the umask, so fchmod applies the copied bits in full.
            if (mode != 0666) fchmod(fd, mode);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    tempPath.clear();
    return -1;
}

}  // namespace tarsk
