// kernel32 stand-in: a file's attributes and times. Hidden files are those whose name
// starts with "."; "system" files are whatever is neither a regular file nor a folder
// (devices, FIFOs, sockets); a symbolic link is reported as a reparse point, with the
// attributes of what it points at.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "drives.h"
#include "program_bank.h"
#include "win32_export.h"

namespace {

constexpr int32_t kInvalid = -1, kHidden = 0x2, kSystem = 0x4, kDirectory = 0x10, kNormal = 0x80,
                  kReparsePoint = 0x400;
// 100-ns steps between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochSteps = 116444736000000000LL;

// The host path of a program path: "C:" is the root, a later letter its drive's mount
// point; "\" separates components. Any trailing separator is dropped.
std::string hostPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.size() >= 2 && path[1] == ':') {
        std::optional<tarsk::win32::Drive> drive = tarsk::win32::driveOf(path.substr(0, 2));
        if (!drive) return "";
        std::string rest = path.substr(2);
        path = drive->folder == "/" ? rest : drive->folder + rest;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string lastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The attributes of a host path; kInvalid when it does not exist.
int32_t attributesOf(const std::string& path, struct stat* target) {
    struct stat link;
    if (path.empty() || lstat(path.c_str(), &link) != 0) return kInvalid;
    int32_t flags = 0;
    if (S_ISLNK(link.st_mode)) {
        flags |= kReparsePoint;
        if (stat(path.c_str(), target) != 0) *target = link;
    } else {
        *target = link;
    }
    if (S_ISDIR(target->st_mode)) flags |= kDirectory;
    else if (!S_ISREG(target->st_mode) && !S_ISLNK(target->st_mode)) flags |= kSystem;
    std::string name = lastComponent(path);
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") flags |= kHidden;
    return flags ? flags : kNormal;
}

void writeFileTime(tarsk::libs::BankView& bank, uint32_t offset, const struct timespec& time) {
    int64_t steps = int64_t(time.tv_sec) * 10000000 + time.tv_nsec / 100 + kEpochSteps;
    bank.writeInt(offset, int32_t(uint32_t(steps)));
    bank.writeInt(offset + 4, int32_t(uint32_t(uint64_t(steps) >> 32)));
}

}  // namespace

// The attribute flags of a file or folder, -1 when it does not exist.
WIN32_EXPORT int32_t GetFileAttributesA(const char* path) {
    struct stat target;
    return path ? attributesOf(hostPath(path), &target) : kInvalid;
}

// Fills a 36-byte bank with attributes, creation, last-access and last-write times (each a
// count of 100-ns steps since 1601 in two int32, low first) and the size (high, then low
// int32). 1 on success; 0 for a missing path, a level other than 0 or a bank too small.
WIN32_EXPORT int32_t GetFileAttributesExA(const char* path, int32_t level, int32_t bank) {
    tarsk::libs::BankView view(bank);
    if (!path || level != 0 || !view.holds(0, 36)) return 0;
    struct stat target;
    int32_t flags = attributesOf(hostPath(path), &target);
    if (flags == kInvalid) return 0;
    view.writeInt(0, flags);
    writeFileTime(view, 4, target.st_ctim);
    writeFileTime(view, 12, target.st_atim);
    writeFileTime(view, 20, target.st_mtim);
    uint64_t size = S_ISREG(target.st_mode) ? uint64_t(target.st_size) : 0;
    view.writeInt(28, int32_t(uint32_t(size >> 32)));
    view.writeInt(32, int32_t(uint32_t(size)));
    return 1;
}

// Converts the file time in the first 8 bytes of one bank into eight int16 (year, month,
// day of week, day, hour, minute, second, milliseconds, in UTC) in another. 1 on success,
// 0 for a bank too small or a time before 1601 or after 30827.
WIN32_EXPORT int32_t FileTimeToSystemTime(int32_t fileTimeBank, int32_t systemTimeBank) {
    tarsk::libs::BankView in(fileTimeBank), out(systemTimeBank);
    if (!in.holds(0, 8) || !out.holds(0, 16)) return 0;
    uint64_t steps = uint64_t(uint32_t(in.readInt(0))) | (uint64_t(uint32_t(in.readInt(4))) << 32);
    if (steps >= 0x8000000000000000ULL) return 0;
    int64_t seconds = int64_t(steps / 10000000) - kEpochSteps / 10000000;
    int32_t millis = int32_t((steps / 10000) % 1000);
    time_t time = time_t(seconds);
    struct tm parts;
    if (!gmtime_r(&time, &parts) || parts.tm_year + 1900 > 30827) return 0;
    int16_t fields[8] = {int16_t(parts.tm_year + 1900), int16_t(parts.tm_mon + 1), int16_t(parts.tm_wday),
                         int16_t(parts.tm_mday),        int16_t(parts.tm_hour),    int16_t(parts.tm_min),
                         int16_t(parts.tm_sec),         int16_t(millis)};
    std::memcpy(out.data(), fields, sizeof fields);
    return 1;
}
