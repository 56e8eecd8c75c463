// Finding sessions by UDP: a query datagram sent (or broadcast) to the session port is
// answered by the host there with its session's name and TCP port. Answers are checked
// like any record from a peer: wrong magic or lengths are ignored. Queries and answers
// never pass a router (time to live 1), so sessions are found on the local networks only.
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

// The broadcast addresses of this machine's networks: the loopback network's first, then
// that of every IPv4 interface that is up and broadcasts, each once.
std::vector<uint32_t> localBroadcastAddresses();

// A non-blocking UDP socket receiving queries at `port`, or -1.
int openResponder(uint16_t port);
// Answers the queries waiting at the responder.
void answerQueries(int responder, const std::string& sessionName, uint16_t sessionPort);
// Sends a query to each address at `port` and collects the answers that come within
// waitMillis, each session once. A session of this machine answers at each of its
// addresses; it is listed once, at 127.0.0.1.
std::vector<FoundSession> findSessions(const std::vector<uint32_t>& addresses, uint16_t port, int waitMillis);

}  // namespace tarsk::multiplayer
