// The games list's enumeration: a discovery round runs on a worker thread once a second
// while the dialog is open, so the dialog stays responsive.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "runtime/multiplayer/discovery.h"

namespace tarsk::multiplayer {

class SessionSearch {
public:
    // Looks for sessions at the addresses (a broadcast address searches its network) and port.
    SessionSearch(std::vector<uint32_t> addresses, uint16_t port);
    // Waits for a round still running (it ends within its answer time).
    ~SessionSearch() = default;
    SessionSearch(const SessionSearch&) = delete;
    SessionSearch& operator=(const SessionSearch&) = delete;

    // Starts the next round when it is due; true, with that round's sessions, when a round
    // has ended since the last call.
    bool poll(std::vector<FoundSession>& found);

private:
    std::vector<uint32_t> addresses_;
    uint16_t port_;
    std::future<std::vector<FoundSession>> round_;
    std::chrono::steady_clock::time_point lastStart_{};
};

}  // namespace tarsk::multiplayer
