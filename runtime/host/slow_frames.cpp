/*
 * Paces frames from an environment value read once. Each call sleeps until that many milliseconds
 * after the previous call returned, then starts the next interval from now.
 */
#include "runtime/host/slow_frames.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarsk {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds frameFromEnvironment() {
    const char* text = std::getenv("TARSK_SLOW_FRAMES_MS");
    if (!text || !*text) return {};
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // Only a whole decimal number from 1 to 60000 counts. Text such as "16ms", "0" or "90000"
    // gives zero, which turns the waiting off.
    return std::chrono::milliseconds(*end == '\0' && value > 0 && value <= 60'000 ? value : 0);
}

}  // namespace

void slowFrameWait() {
    static const std::chrono::milliseconds frame = frameFromEnvironment();
    // Set on the first call, so the first frame also waits the full interval.
    static Clock::time_point lastFrame = Clock::now();
    if (frame.count() == 0) return;
    std::this_thread::sleep_until(lastFrame + frame);
    lastFrame = Clock::now();
}

}  // namespace tarsk
