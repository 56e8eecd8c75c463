// The TCP plumbing of sessions: listening, connecting with a deadline, whole writes and
// reads with a deadline, and host names with an optional ":port".
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tarsk::multiplayer {

struct Endpoint {
    uint32_t address = 0;  // IPv4, host byte order
    uint16_t port = 0;
};

// The IPv4 socket address of `address` (host byte order) and `port`.
sockaddr_in socketAddress(uint32_t address, uint16_t port);
// A non-blocking socket of `type` bound to every address at `port`, address reuse on; or -1.
int boundSocket(int type, uint16_t port);
// Milliseconds left until the deadline, 0 once it has passed.
int remainingMillis(std::chrono::steady_clock::time_point deadline);
// A non-blocking listening socket on every address at `port` (0: any free port), or -1.
int listenOn(uint16_t port);
// The port a socket is bound to.
uint16_t boundPort(int socket);
// A connected non-blocking socket, or -1 when none came within timeoutMillis.
int connectTo(Endpoint endpoint, int timeoutMillis);
// Connects to every endpoint at once (a few dozen at a time), all before the deadline: per
// endpoint a connected non-blocking socket, or -1.
std::vector<int> connectToAll(const std::vector<Endpoint>& endpoints, std::chrono::steady_clock::time_point deadline);
// "name", "name:port" or "" (this machine); false for a bad port or an unknown name.
bool parseEndpoint(const std::string& text, uint16_t defaultPort, Endpoint& endpoint);
// Writes all bytes to a non-blocking socket within timeoutMillis.
bool writeAll(int socket, const std::string& bytes, int timeoutMillis);
// Waits up to timeoutMillis for bytes and appends what came; false on end, error or time-out.
bool readSome(int socket, std::string& into, int timeoutMillis);

}  // namespace tarsk::multiplayer
