// Sockets for sessions (see net_sockets.h).
#include "runtime/multiplayer/net_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace tarsk::multiplayer {
// Value-initialisation zeroes the rest of the struct, and the address and port are stored in
// network byte order.
sockaddr_in socketAddress(uint32_t address, uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address);
    result.sin_port = htons(port);
    return result;
}

// The time left is truncated to whole milliseconds, so 0.7 ms left gives 0 and callers stop
// waiting.
int remainingMillis(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

int boundSocket(int type, uint16_t port) {
    int socket = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return -1;
    int reuse = 1;
    // SO_REUSEADDR lets the port be bound again soon after an earlier socket on it closed. A
    // failure to set it is ignored.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address = socketAddress(INADDR_ANY, port);
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(socket);
        return -1;
    }
    return socket;
}

int listenOn(uint16_t port) {
    int socket = boundSocket(SOCK_STREAM, port);
    // Up to 16 connections may wait to be accepted.
    if (socket >= 0 && listen(socket, 16) != 0) {
        close(socket);
        return -1;
    }
    return socket;
}

uint16_t boundPort(int socket) {
    sockaddr_in own{};
    socklen_t length = sizeof own;
    // After binding to port 0, this reads the port the system chose. If getsockname fails, `own`
    // stays zeroed and 0 is returned.
    getsockname(socket, reinterpret_cast<sockaddr*>(&own), &length);
    return ntohs(own.sin_port);
}

int connectTo(Endpoint endpoint, int timeoutMillis) {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return -1;
    int noDelay = 1;
    // TCP_NODELAY sends small records at once rather than holding them to be combined.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    sockaddr_in address = socketAddress(endpoint.address, endpoint.port);
    // A non-blocking connect normally fails with EINPROGRESS, but it may finish at once, for
    // example on loopback.
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return socket;
    if (errno == EINPROGRESS) {
        pollfd entry{socket, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // Writability only means the attempt ended. SO_ERROR tells whether it succeeded.
        if (poll(&entry, 1, timeoutMillis) == 1 && getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
            error == 0)
            return socket;
    }
    close(socket);
    return -1;
}

std::vector<int> connectToAll(const std::vector<Endpoint>& endpoints, std::chrono::steady_clock::time_point deadline) {
    // Batches of 64 bound how many connecting sockets are open at once.
    constexpr size_t kAtOnce = 64;
    std::vector<int> sockets(endpoints.size(), -1);
    for (size_t first = 0; first < endpoints.size(); first += kAtOnce) {
        std::vector<pollfd> pending;
        std::vector<size_t> which;
        for (size_t i = first; i < std::min(endpoints.size(), first + kAtOnce); ++i) {
            int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (socket < 0) continue;
            int noDelay = 1;
            setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            sockaddr_in address = socketAddress(endpoints[i].address, endpoints[i].port);
            if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                sockets[i] = socket;
            } else if (errno == EINPROGRESS) {
                pending.push_back({socket, POLLOUT, 0});
                which.push_back(i);
            } else {
                close(socket);
            }
        }
        while (!pending.empty()) {
            int left = remainingMillis(deadline);
            // A time-out or poll error abandons this batch. Later batches still start, but with no
            // time left only connects that finish at once get a socket.
            if (left == 0 || poll(pending.data(), pending.size(), left) <= 0) break;
            // Entries are removed in place, so k only moves past entries that had no events.
            for (size_t k = 0; k < pending.size();) {
                if (!pending[k].revents) {
                    ++k;
                    continue;
                }
                int error = 0;
                socklen_t length = sizeof error;
                if (getsockopt(pending[k].fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                    sockets[which[k]] = pending[k].fd;
                else
                    close(pending[k].fd);
                // `which` is erased at the same index to stay aligned with `pending`.
                pending.erase(pending.begin() + std::ptrdiff_t(k));
                which.erase(which.begin() + std::ptrdiff_t(k));
            }
        }
        // Connects still pending at the deadline are closed, and their slots stay -1.
        for (const pollfd& entry : pending) close(entry.fd);
    }
    return sockets;
}

bool parseEndpoint(const std::string& text, uint16_t defaultPort, Endpoint& endpoint) {
    std::string host = text;
    endpoint.port = defaultPort;
    // The text is split at its last colon. "host:" with an empty port fails, and so do "host:0"
    // and "host:70000".
    if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        std::string digits = text.substr(colon + 1);
        char* end = nullptr;
        long port = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || port < 1 || port > 65535) return false;
        endpoint.port = uint16_t(port);
    }
    // An empty host, from "" or ":port", means this machine.
    if (host.empty()) host = "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Only the first address found is used.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    endpoint.address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

bool writeAll(int socket, const std::string& bytes, int timeoutMillis) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent = send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += size_t(sent);
            continue;
        }
        // A send that took nothing (0) waits for writability, just like EAGAIN.
        if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd entry{socket, POLLOUT, 0};
        // With the deadline already past, poll gets 0 and fails unless the socket is writable at
        // once.
        if (poll(&entry, 1, remainingMillis(deadline)) != 1) return false;
    }
    return true;
}

bool readSome(int socket, std::string& into, int timeoutMillis) {
    pollfd entry{socket, POLLIN, 0};
    if (poll(&entry, 1, timeoutMillis) != 1) return false;
    char block[16384];
    // At most 16384 bytes are read per call. The caller loops for more.
    ssize_t got = recv(socket, block, sizeof block, 0);
    // 0 means the peer closed the connection.
    if (got <= 0) return false;
    into.append(block, size_t(got));
    return true;
}

}  // namespace tarsk::multiplayer
