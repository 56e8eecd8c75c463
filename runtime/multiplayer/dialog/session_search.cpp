// Repeated discovery rounds on a worker thread (see session_search.h).
#include "runtime/multiplayer/dialog/session_search.h"

namespace tarsk::multiplayer {
namespace {

// A new round starts at most once a second, counted from the previous start.
constexpr auto kRoundPeriod = std::chrono::milliseconds(1000);
constexpr int kAnswerMillis = 500;

}  // namespace

SessionSearch::SessionSearch(std::vector<uint32_t> addresses, uint16_t port)
    : addresses_(std::move(addresses)), port_(port) {}

// A finished round is collected without blocking (wait_for of zero). get() leaves the future
// invalid, so when a round was just collected and a second has passed since it started, the next
// round starts in this same call.
bool SessionSearch::poll(std::vector<FoundSession>& found) {
    bool ended = false;
    if (round_.valid() && round_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        found = round_.get();
        ended = true;
    }
    auto now = std::chrono::steady_clock::now();
    if (!round_.valid() && now - lastStart_ >= kRoundPeriod) {
        lastStart_ = now;
        // The init-captures copy the addresses and port, so the worker reads no member of this
        // object while it runs.
        round_ = std::async(std::launch::async, [addresses = addresses_, port = port_] {
            return findSessions(addresses, port, kAnswerMillis);
        });
    }
    return ended;
}

}  // namespace tarsk::multiplayer
