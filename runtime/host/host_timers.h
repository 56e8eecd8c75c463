// Periodic timers: one thread counts the ticks of them all and wakes WaitTimer; on the
// virtual clock the ticks are counted from it.
#pragma once

#include <cstdint>

namespace tarsk {

struct HostTimer;

// Ticks since the previous call (or since the timer started); waits for the next
// tick when none has come yet.
int32_t waitTimer(HostTimer* timer);

}  // namespace tarsk
