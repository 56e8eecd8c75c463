// Processes forked while a message box shows end with their program, whichever signal
// ends it; processes forked outside it (programs started by ExecFile) are left running.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include "runtime/host/bound_forks.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

// Alive and not a zombie waiting for its new parent to reap it.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    if (!std::getline(stat, fields)) return false;
    size_t close = fields.rfind(')');
    return close != std::string::npos && close + 2 < fields.size() && fields[close + 2] != 'Z';
}

// A program that forks a process that waits for ever, inside bound work or not, and then
// waits itself; the forked process id.
pid_t startProgram(bool bound, pid_t& program) {
    int link[2];
    if (pipe(link) != 0) return -1;
    program = fork();
    if (program == 0) {
        auto forkWaiter = [&] {
            pid_t waiter = fork();
            if (waiter == 0) {
                for (;;) pause();
            }
            (void)!write(link[1], &waiter, sizeof waiter);
            for (;;) pause();
        };
        if (bound) withForksBoundToThisThread(forkWaiter);
        else forkWaiter();
        _exit(0);
    }
    pid_t waiter = -1;
    (void)!read(link[0], &waiter, sizeof waiter);
    close(link[0]);
    close(link[1]);
    return waiter;
}

TEST(BoundForks, ProcessesForkedDuringTheWorkEndWithTheirProgram) {
    const struct {
        int signal;
        bool bound, ends;
    } cases[] = {{SIGKILL, true, true}, {SIGTERM, true, true}, {SIGKILL, false, false}};
    for (auto [signal, bound, ends] : cases) {
        SCOPED_TRACE(std::string(bound ? "bound, " : "not bound, ") + strsignal(signal));
        pid_t program = -1, waiter = startProgram(bound, program);
        ASSERT_GT(waiter, 0);
        ASSERT_TRUE(running(waiter));
        kill(program, signal);
        waitpid(program, nullptr, 0);
        if (ends) {
            EXPECT_TRUE(waitFor("the forked process to end with its program", [&] { return !running(waiter); }, 5000));
        } else {
            EXPECT_TRUE(running(waiter));
        }
        kill(waiter, SIGKILL);
    }
}

}  // namespace
}  // namespace tarsk::test
