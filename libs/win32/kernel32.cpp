// kernel32 stand-in: volume information of a drive root (see drives.h).
#include <sys/statvfs.h>

#include <cstring>

#include "drives.h"
#include "latin1.h"
#include "program_bank.h"
#include "win32_export.h"

namespace {

constexpr int32_t kCaseSensitive = 0x1, kCasePreserved = 0x2, kUnicodeOnDisk = 0x4, kReadOnly = 0x80000;

// The volume's name: a mount point's last component ("" for the root).
std::string volumeName(const std::string& folder) {
    if (folder == "/") return "";
    return folder.substr(folder.rfind('/') + 1);
}

// Writes `text` into a bank of which the program offers `size` bytes; a bank of 0 means
// not wanted. False when the text and its zero do not fit.
bool textOut(int32_t bank, int32_t size, const std::string& text) {
    if (bank == 0) return true;
    if (size <= 0 || int64_t(text.size()) + 1 > size) return false;
    return tarsk::win32::textToBank(bank, text);
}

bool intOut(int32_t bank, int32_t value) { return bank == 0 || tarsk::win32::intToBank(bank, value); }

}  // namespace

// 1 with the volume's name, serial number, longest name, flags and file-system name
// written to the banks given (0: not wanted); 0 for a root with no drive, or when a
// bank cannot hold its answer.
WIN32_EXPORT int32_t GetVolumeInformationA(const char* root, int32_t nameBank, int32_t nameSize, int32_t serialBank,
                                           int32_t lengthBank, int32_t flagsBank, int32_t systemBank,
                                           int32_t systemSize) {
    if (!root) return 0;
    std::optional<tarsk::win32::Drive> drive = tarsk::win32::driveOf(root);
    struct statvfs status;
    if (!drive || statvfs(drive->folder.c_str(), &status) != 0) return 0;
    int32_t flags = kCaseSensitive | kCasePreserved | kUnicodeOnDisk;
    if (status.f_flag & ST_RDONLY) flags |= kReadOnly;
    std::string name = tarsk::libs::utf8ToLatin1(volumeName(drive->folder));
    const std::string& system = drive->fileSystem;
    bool written = textOut(nameBank, nameSize, name) && intOut(serialBank, int32_t(uint32_t(status.f_fsid))) &&
                   intOut(lengthBank, int32_t(status.f_namemax)) && intOut(flagsBank, flags) &&
                   textOut(systemBank, systemSize, system);
    return written ? 1 : 0;
}
