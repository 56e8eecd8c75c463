// Processes forked by the video layer (its message box runs in one) must end with the
// program: a box left behind keeps the program's display connection, and so its windows,
// open after the program was killed.
#pragma once

#include <functional>

namespace tarsk {

// Runs `work`; every process this thread forks meanwhile is killed (SIGKILL) when this
// thread ends, and so when the program ends by any signal. Forks of other threads, and
// forks after `work`, are left alone.
void withForksBoundToThisThread(const std::function<void()>& work);

}  // namespace tarsk
