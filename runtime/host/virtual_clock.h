// The virtual clock for deterministic runs: with TARSK_VIRTUAL_CLOCK_MS=N set, the runtime's
// millisecond clock stands still except that every Flip moves it on by exactly N ms and
// every wait (Delay, timers, input waits) by the time it waits.
#pragma once

#include <cstdint>

namespace tarsk {

// True when TARSK_VIRTUAL_CLOCK_MS holds a positive number of milliseconds.
bool virtualClockOn();
// The virtual time in milliseconds; 0 at start.
int32_t virtualClockMillis();
// Moves the virtual clock on by `millis` (nothing without the virtual clock).
void advanceVirtualClock(int32_t millis);
// One presented frame: moves the virtual clock on by its N ms.
void virtualClockFrame();

}  // namespace tarsk
