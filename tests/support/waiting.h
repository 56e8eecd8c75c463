// Waiting in tests: for an event (a window, a file, a line, a process's end), polled, with
// a limit that scales with TARSK_TEST_TIME_SCALE (a factor, default 1) so that a busy
// machine gets more time. tools/test.sh sets the factor.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tarsk::test {

// `millis` times the scale factor.
int scaledMillis(int millis);

// Polls `ready` every 20 ms until it holds; fails naming `what` once the scaled limit
// has passed.
::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& ready, int timeoutMillis);

}  // namespace tarsk::test
