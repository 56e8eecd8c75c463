/*
 * Keeps a process-wide millisecond counter that starts at 0 and moves only when advanced. The
 * per-frame step is read from the environment once, and a step of zero turns the clock off, so
 * advancing does nothing.
 */
#include "runtime/host/virtual_clock.h"

#include <atomic>
#include <cstdlib>

namespace tarsk {
namespace {

int32_t frameMillisFromEnvironment() {
    const char* text = std::getenv("TARSK_VIRTUAL_CLOCK_MS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // Only a whole number from 1 to 1000000 counts. "5x", "0" or an empty value yield 0.
    return *end == '\0' && value > 0 && value <= 1'000'000 ? int32_t(value) : 0;
}

int32_t frameMillis() {
    static const int32_t millis = frameMillisFromEnvironment();
    return millis;
}

// Unsigned, so additions wrap instead of overflowing. It is read back as int32_t.
std::atomic<uint32_t> now{0};

}  // namespace

bool virtualClockOn() { return frameMillis() > 0; }

int32_t virtualClockMillis() { return int32_t(now.load(std::memory_order_acquire)); }

void advanceVirtualClock(int32_t millis) {
    if (virtualClockOn() && millis > 0) now.fetch_add(uint32_t(millis), std::memory_order_acq_rel);
}

void virtualClockFrame() { advanceVirtualClock(frameMillis()); }

}  // namespace tarsk
