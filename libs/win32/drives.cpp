/*
 * Maps drive letters to host folders. C: is always "/"; D: onward index the removable mounts found
 * under /media/ or /run/media/, sorted by mount point. Every driveOf call rereads
 * /proc/self/mounts, so letters past C: shift as media are mounted or removed.
 */
#include "drives.h"

#include <mntent.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarsk::win32 {
namespace {

// rfind(prefix, 0) == 0 is a prefix test, so "/media" without its trailing slash does not count.
bool isRemovableMount(const std::string& folder) {
    return folder.rfind("/media/", 0) == 0 || folder.rfind("/run/media/", 0) == 0;
}

// The root's type and the removable mounts in mount-point order, from one read of the
// mount table (the last mount at a folder is the one seen there).
std::pair<std::string, std::vector<Drive>> mountTable() {
    std::string rootType;
    std::vector<Drive> removable;
    if (FILE* table = setmntent("/proc/self/mounts", "r")) {
        while (mntent* entry = getmntent(table)) {
            std::string folder = entry->mnt_dir;
            if (folder == "/") rootType = entry->mnt_type;
            if (!isRemovableMount(folder)) continue;
            // When the same mount point appears twice, the later entry's type replaces the earlier
            // one, keeping one Drive per folder.
            auto same = std::find_if(removable.begin(), removable.end(), [&](const Drive& d) { return d.folder == folder; });
            if (same != removable.end())
                same->fileSystem = entry->mnt_type;
            else
                removable.push_back({folder, entry->mnt_type});
        }
        endmntent(table);
    }
    // Plain byte order: "/media/u/B" sorts before "/run/media/u/A" because 'm' < 'r'.
    std::sort(removable.begin(), removable.end(), [](const Drive& a, const Drive& b) { return a.folder < b.folder; });
    return {rootType, removable};
}

}  // namespace

std::optional<Drive> driveOf(const std::string& root) {
    // Only "X:" or "X:" plus one separator pass. For example, "C:\x" is rejected.
    if (root.size() < 2 || root.size() > 3 || root[1] != ':') return std::nullopt;
    if (root.size() == 3 && root[2] != '\\' && root[2] != '/') return std::nullopt;
    // Clearing bit 0x20 upper-cases an ASCII letter: 'd' (0x64) becomes 'D' (0x44).
    char letter = char(root[0] & ~0x20);
    if (letter < 'C' || letter > 'Z') return std::nullopt;
    auto [rootType, removable] = mountTable();
    if (letter == 'C') return Drive{"/", rootType};
    // D maps to 0 and E to 1. With two removable mounts, F: gives nothing.
    size_t index = size_t(letter - 'D');
    if (index >= removable.size()) return std::nullopt;
    return removable[index];
}

}  // namespace tarsk::win32
