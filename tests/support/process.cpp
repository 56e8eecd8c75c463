/*
 * Starts a program with posix_spawn, with its standard output and error sent to fresh temporary
 * files and its standard input to /dev/null, so the output can be read back by path while it runs
 * or afterwards. The constructor builds the child's environment from the current one plus the
 * requested changes. ended() polls without blocking and reaps the child; finish() waits up to a
 * limit, kills on overrun, then reads and deletes both files. The destructor calls finish(0) when
 * finish has not run, which kills a child still running. runProcess starts a program and finishes
 * it in one call with no limit.
 */
#include "tests/support/process.h"
#include "tests/support/waiting.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tarsk::test {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string temporaryFile(const char* pattern, int& fd) {
    std::string path = pattern;
    fd = mkstemp(path.data());
    return path;
}

}  // namespace

RunningProcess::RunningProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& change : environment) {
        // The name keeps its '=', so "PATH=" drops only PATH entries and not PATHEXT; the change
        // is pushed back only when it carries a value, which is how "NAME=" removes a variable.
        std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (change.size() > name.size()) env.push_back(change);
    }
    std::vector<char*> envp, args;
    // envp and args point into the strings of env and argv, which must stay alive and unchanged
    // until posix_spawn returns.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int outFd, errFd;
    outPath_ = temporaryFile("/tmp/tarsk-test-out-XXXXXX", outFd);
    errPath_ = temporaryFile("/tmp/tarsk-test-err-XXXXXX", errFd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child;
    // argv[0] is used as a path, with no PATH search; on failure pid_ stays 0, which ended() and
    // finish() treat as nothing to wait for.
    if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data()) == 0) pid_ = child;
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own copies of these descriptors through dup2, so the parent closes its
    // copies.
    close(outFd);
    close(errFd);
}

RunningProcess::~RunningProcess() {
    if (!finished_) finish(0);
}

bool RunningProcess::ended() {
    if (!pid_ || reaped_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // Exit code, or 128 plus the signal number, e.g. 137 for a child killed by SIGKILL (9).
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    reaped_ = true;
    return true;
}

ProcessResult RunningProcess::finish(int timeoutMillis) {
    ProcessResult result;
    bool killed = false;
    // Only positive limits are scaled. A negative limit skips the deadline test, so the wait has
    // no end; 0 puts the deadline at now, so a running child is killed on the first pass.
    int limit = timeoutMillis > 0 ? scaledMillis(timeoutMillis) : timeoutMillis;
    if (pid_ && !finished_) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
        while (!ended()) {
            if (limit >= 0 && std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                int status = 0;
                waitpid(pid_, &status, 0);
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                reaped_ = true;
                // Only a positive limit adds the note to err, so the destructor's zero-limit kill
                // leaves err as the program wrote it.
                killed = limit > 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Without a child, status keeps its default of -1.
        result.status = status_;
    }
    finished_ = true;
    result.out = slurp(outPath_);
    result.err = slurp(errPath_);
    if (killed) result.err += "\n[test: killed, the program had not ended within " + std::to_string(limit) + " ms]\n";
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
    return result;
}

std::string RunningProcess::outputSoFar() const { return slurp(outPath_); }

std::string RunningProcess::errorSoFar() const { return slurp(errPath_); }

// The whole output file is read again on every 5 ms poll.
bool RunningProcess::awaitOutputEnding(const std::string& text, int timeoutMillis) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMillis(timeoutMillis));
    while (!outputSoFar().ends_with(text)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    return RunningProcess(argv, environment).finish();
}

std::string binaryFolder() { return TARSK_BINARY_FOLDER "/"; }

}  // namespace tarsk::test
