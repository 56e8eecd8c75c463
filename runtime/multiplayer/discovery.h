// Finding sessions by UDP: a query datagram sent (or broadcast) to the session port is
// answered by the host there with its session's name and TCP port. Answers are checked
// like any record from a peer: wrong magic or lengths are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/multiplayer/net_sockets.h"

namespace tarsk::multiplayer {

// The broadcast address of the loopback network.
constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

struct FoundSession {
    std::string name;
    Endpoint host;
};

// A non-blocking UDP socket receiving queries at `port`, or -1.
int openResponder(uint16_t port);
// Answers the queries waiting at the responder.
void answerQueries(int responder, const std::string& sessionName, uint16_t sessionPort);
// Sends a query to each address at `port` and collects the answers that come within
// waitMillis, each session once.
std::vector<FoundSession> findSessions(const std::vector<uint32_t>& addresses, uint16_t port, int waitMillis);

}  // namespace tarsk::multiplayer
