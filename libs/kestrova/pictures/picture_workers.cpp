/*
 * Keeps at most one thread per control bank in a map under one mutex. Starting refuses a bank
 * already present and hands out counting handles. Ending removes the entry under the lock, then
 * joins the thread and runs its afterEnd outside it, so a long join or afterEnd never blocks other
 * banks' starts and ends.
 */
#include "pictures/picture_workers.h"

#include <map>
#include <mutex>
#include <thread>

namespace kestrova {
namespace {

struct Worker {
    int32_t handle;
    std::thread thread;
    std::function<void()> afterEnd;
};

std::mutex guard;
std::map<int32_t, Worker>& workers() {
    static auto* held = new std::map<int32_t, Worker>;  // threads left at exit are not joined
    return *held;
}
// Incremented only under guard and starting from 1, so 0 stays free to mean refused.
int32_t lastHandle = 0;

}  // namespace

int32_t startPictureWorker(int32_t control, std::function<void()> work, std::function<void()> afterEnd) {
    std::lock_guard lock(guard);
    // Checked before operator[], which would otherwise create the entry and make the bank look
    // busy.
    if (workers().count(control)) return 0;
    Worker& worker = workers()[control];
    worker.handle = ++lastHandle;
    worker.afterEnd = std::move(afterEnd);
    worker.thread = std::thread(std::move(work));
    return worker.handle;
}

bool endPictureWorker(int32_t control) {
    Worker ended;
    {
        std::lock_guard lock(guard);
        auto found = workers().find(control);
        if (found == workers().end()) return false;
        ended = std::move(found->second);
        workers().erase(found);
    }
    ended.thread.join();
    if (ended.afterEnd) ended.afterEnd();
    return true;
}

}  // namespace kestrova
