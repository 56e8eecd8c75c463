// Starting programs and documents without a shell: an executable regular file runs in its
// folder by posix_spawn; a document or an address goes to xdg-open. Children are reaped
// by a thread of their own, so none is left a zombie.
#include "program_start.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

// Passed to posix_spawn so each child inherits this process's environment.
extern char** environ;

namespace tarsk::win32 {
namespace {

// One detached thread per child blocks in waitpid until that child exits, retrying when a signal
// interrupts the wait.
void reapLater(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
           bool searchPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes folder before its exec, so the caller's working directory is left
    // unchanged.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    // argv[0] is the program itself. The pointers refer to program and arguments, which outlive
    // the spawn call, and the list ends with nullptr.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks the name up on PATH (as with "xdg-open"); posix_spawn uses the path
    // exactly as given.
    int result = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                            : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A nonzero result means no child was made, so there is nothing to reap.
    if (result != 0) return false;
    reapLater(pid);
    return true;
}

}  // namespace

std::string hostPath(std::string path) {
    // Only separators change; a drive letter such as "C:" stays in the text.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::vector<std::string> splitArguments(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    // Stream extraction splits on whitespace and keeps quotes literal: "\"a b\" c" gives "\"a",
    // "b\"" and "c".
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

StartResult startFile(const std::string& file, const std::string& parameters, const std::string& folder) {
    if (file.empty()) return StartResult::NotFound;
    // Any "://" marks an address, which skips the stat check.
    bool address = file.find("://") != std::string::npos;
    struct stat info {};
    if (!address && stat(file.c_str(), &info) != 0) return StartResult::NotFound;
    // Any one execute bit (user, group or other) counts. Whether this user may run the file is
    // left to the spawn.
    if (!address && S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) {
        // An absolute path still finds the file after the child changes into another folder.
        std::filesystem::path path = std::filesystem::absolute(file);
        std::string where = folder.empty() ? path.parent_path().string() : folder;
        return spawn(path.string(), splitArguments(parameters), where, false) ? StartResult::Started
                                                                              : StartResult::Refused;
    }
    // Devices, FIFOs and sockets are refused. Folders and other regular files go on to xdg-open.
    if (!address && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return StartResult::Refused;
    // Started only means xdg-open was launched. NoHandler is returned when xdg-open itself cannot
    // be spawned.
    return spawn("xdg-open", {file}, "", true) ? StartResult::Started : StartResult::NoHandler;
}

}  // namespace tarsk::win32
