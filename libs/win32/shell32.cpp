// shell32 stand-in: special folders through item-id lists. An item-id list is a number
// naming the folder; the path comes out in the program's Latin-1.
#include <filesystem>

#include "latin1.h"
#include "program_start.h"
#include "special_folders.h"
#include "win32_export.h"

namespace {

constexpr int32_t kIdListBase = 0x53480000;
constexpr int32_t kIdListFolders = 0x100;
constexpr int32_t kOk = 0;
constexpr int32_t kInvalidArgument = int32_t(0x80070057);
constexpr int kLocalAppData = 28;

}  // namespace

// Writes the folder's item-id list into the bank's first int32; 0 on success, an error
// code for an unknown folder or a bank smaller than 4 bytes.
WIN32_EXPORT int32_t SHGetSpecialFolderLocation(int32_t, int32_t folder, int32_t bank) {
    if (folder < 0 || folder >= kIdListFolders || !tarsk::win32::specialFolder(folder)) return kInvalidArgument;
    return tarsk::win32::intToBank(bank, kIdListBase + folder) ? kOk : kInvalidArgument;
}

// Writes the folder's path and a zero into the bank; 1 on success, 0 for an unknown list
// or a bank too small. The local data folder is created when it is missing.
WIN32_EXPORT int32_t SHGetPathFromIDList(int32_t idList, int32_t bank) {
    int32_t folder = idList - kIdListBase;
    if (folder < 0 || folder >= kIdListFolders) return 0;
    auto path = tarsk::win32::specialFolder(folder);
    if (!path) return 0;
    if (folder == kLocalAppData) {
        std::error_code ignored;
        std::filesystem::create_directories(*path, ignored);
    }
    return tarsk::win32::textToBank(bank, tarsk::libs::utf8ToLatin1(*path)) ? 1 : 0;
}

// "open" (or no operation) of a program, document or address; above 32 when started, else
// 2 (not found), 5 (not allowed: neither a regular file nor a folder, or the start failed)
// or 31 (no program for it, or another operation).
WIN32_EXPORT int32_t ShellExecuteA(int32_t, const char* operation, const char* file, const char* parameters,
                                   const char* folder, int32_t) {
    using tarsk::libs::latin1ToUtf8;
    using tarsk::win32::StartResult;
    std::string verb = operation ? operation : "";
    if (!verb.empty() && verb != "open") return 31;
    std::string where = folder && *folder ? tarsk::win32::hostPath(latin1ToUtf8(folder)) : "";
    switch (tarsk::win32::startFile(tarsk::win32::hostPath(latin1ToUtf8(file ? file : "")),
                                    latin1ToUtf8(parameters ? parameters : ""), where)) {
        case StartResult::Started: return 42;
        case StartResult::NotFound: return 2;
        case StartResult::Refused: return 5;
        case StartResult::NoHandler: return 31;
    }
    return 31;
}
