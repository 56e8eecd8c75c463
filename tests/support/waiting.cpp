/*
 * Scales the tests' time limits by the factor in TARSK_TEST_TIME_SCALE, and polls a condition
 * every 20 ms until it holds or the scaled limit has passed.
 */
#include "tests/support/waiting.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarsk::test {

int scaledMillis(int millis) {
    // Read once, on the first call. A missing value, an unparsable one (atof gives 0) or one below
    // 1 all give 1, so limits never shrink; e.g. "2.5" turns 400 ms into 1000.
    static const double scale = [] {
        const char* text = std::getenv("TARSK_TEST_TIME_SCALE");
        double value = text ? std::atof(text) : 1.0;
        return value >= 1.0 ? value : 1.0;
    }();
    return int(double(millis) * scale);
}

::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& ready, int timeoutMillis) {
    int limit = scaledMillis(timeoutMillis);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return ::testing::AssertionFailure() << "timed out after " << limit << " ms waiting for " << what;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tarsk::test
