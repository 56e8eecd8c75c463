#include "drives.h"

#include <mntent.h>

#include <algorithm>
#include <vector>

namespace tarsk::win32 {
namespace {

bool isRemovableMount(const std::string& folder) {
    return folder.rfind("/media/", 0) == 0 || folder.rfind("/run/media/", 0) == 0;
}

std::vector<std::string> removableMounts() {
    std::vector<std::string> folders;
    if (FILE* table = setmntent("/proc/self/mounts", "r")) {
        while (mntent* entry = getmntent(table))
            if (isRemovableMount(entry->mnt_dir)) folders.push_back(entry->mnt_dir);
        endmntent(table);
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

}  // namespace

std::optional<std::string> driveMountPoint(const std::string& root) {
    if (root.size() < 2 || root.size() > 3 || root[1] != ':') return std::nullopt;
    if (root.size() == 3 && root[2] != '\\' && root[2] != '/') return std::nullopt;
    char letter = char(root[0] & ~0x20);
    if (letter < 'C' || letter > 'Z') return std::nullopt;
    if (letter == 'C') return "/";
    std::vector<std::string> mounts = removableMounts();
    size_t index = size_t(letter - 'D');
    if (index >= mounts.size()) return std::nullopt;
    return mounts[index];
}

}  // namespace tarsk::win32
