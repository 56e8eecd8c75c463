#include "runtime/host/host_timers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"
#include "runtime/host/runtime_error.h"
#include "runtime/host/virtual_clock.h"

namespace tarsk {

using TimerClock = std::chrono::steady_clock;

struct HostTimer {
    // On the virtual clock the ticks are counted from it, without the ticking thread.
    bool onVirtualClock = false;
    int32_t periodMillis = 1;
    int32_t startMillis = 0;
    std::atomic<uint32_t> ticks{0};
    uint32_t reported = 0;
    TimerClock::time_point nextTick;  // its place in the schedule
};

namespace {

// One thread ticks every real-clock timer, the next due first; it runs while any exists.
class TimerSchedule {
public:
    void add(HostTimer* timer) {
        std::lock_guard<std::mutex> lock(mutex_);
        timer->nextTick = TimerClock::now() + std::chrono::milliseconds(timer->periodMillis);
        due_.insert({timer->nextTick, timer});
        if (thread_.joinable()) {
            changed_.notify_one();
        } else {
            thread_ = std::thread([this] { tickLoop(); });
        }
    }

    // After this the thread no longer touches the timer; the last one stops the thread.
    void remove(HostTimer* timer) {
        std::thread finished;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            due_.erase({timer->nextTick, timer});
            if (due_.empty()) finished = std::move(thread_);
            changed_.notify_one();
        }
        if (finished.joinable()) finished.join();
    }

private:
    void tickLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!due_.empty()) {
            auto [when, timer] = *due_.begin();
            if (TimerClock::now() < when) {
                changed_.wait_until(lock, when);  // then look again: timers may have come or gone
                continue;
            }
            due_.erase(due_.begin());
            timer->ticks.fetch_add(1, std::memory_order_release);
            timer->ticks.notify_all();
            // After a long stall a timer catches up one tick at a time, as periodic timers do.
            timer->nextTick = when + std::chrono::milliseconds(timer->periodMillis);
            due_.insert({timer->nextTick, timer});
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::pair<TimerClock::time_point, HostTimer*>> due_;
    std::thread thread_;
};

// Never destroyed: a process that exits with timers running must not join their thread.
TimerSchedule& schedule() {
    static auto* timers = new TimerSchedule;
    return *timers;
}

}  // namespace

HostTimer* gxHost::createTimer(int32_t hertz) {
    if (hertz == 0) runtimeError("Integer divide by zero");
    if (hertz < 0) runtimeError("Illegal timer frequency");
    auto* timer = arenaNew<HostTimer>();
    timer->periodMillis = std::max(1000 / hertz, 1);  // above 1000 Hz the timer ticks every millisecond
    if (virtualClockOn()) {
        timer->onVirtualClock = true;
        timer->startMillis = virtualClockMillis();
    } else {
        schedule().add(timer);
    }
    timers_.insert(timer);
    return timer;
}

void gxHost::freeTimer(HostTimer* timer) {
    if (!timers_.erase(timer)) return;
    if (!timer->onVirtualClock) schedule().remove(timer);
    arenaDelete(timer);
}

namespace {

// Ticks of a virtual-clock timer; waiting for the next one passes the virtual time up to it.
int32_t waitVirtualTimer(HostTimer* timer) {
    auto ticksSoFar = [timer] { return uint32_t(virtualClockMillis() - timer->startMillis) / uint32_t(timer->periodMillis); };
    uint32_t ticks = ticksSoFar();
    if (ticks == timer->reported) {
        int32_t untilNext = int32_t((ticks + 1) * uint32_t(timer->periodMillis)) - (virtualClockMillis() - timer->startMillis);
        if (gxHost* host = currentHost(); !host || !host->waitMillis(untilNext)) return 0;
        ticks = ticksSoFar();
    }
    int32_t count = int32_t(ticks - timer->reported);
    timer->reported = ticks;
    return count;
}

}  // namespace

int32_t waitTimer(HostTimer* timer) {
    if (timer->onVirtualClock) return waitVirtualTimer(timer);
    uint32_t ticks;
    while ((ticks = timer->ticks.load(std::memory_order_acquire)) == timer->reported) timer->ticks.wait(ticks);
    int32_t count = int32_t(ticks - timer->reported);
    timer->reported = ticks;
    return count;
}

}  // namespace tarsk
