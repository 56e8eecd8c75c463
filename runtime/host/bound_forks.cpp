#include "runtime/host/bound_forks.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <mutex>

namespace tarsk {
namespace {

// The process id of the program while this thread runs bound work, 0 otherwise.
thread_local pid_t boundParent = 0;

// Runs in the child of every fork, on the forking thread's copy of its thread variables.
void bindChild() {
    pid_t parent = boundParent;
    if (parent == 0) return;
    boundParent = 0;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);  // the program ended before the binding took
}

}  // namespace

void withForksBoundToThisThread(const std::function<void()>& work) {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, bindChild); });
    boundParent = getpid();
    work();
    boundParent = 0;
}

}  // namespace tarsk
