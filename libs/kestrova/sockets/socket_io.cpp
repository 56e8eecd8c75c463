// The poll thread: one poll() over every socket and the wake-up descriptor, then, under
// the table's lock, connections finished, accepted, read into records and written.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "sockets/socket_table.h"

namespace kestrova::sockets {

namespace {

constexpr int kIdleWaitMs = 60000;  // nothing due: changes wake the thread at once
constexpr int kMostAcceptsPerWake = 64;

// duration_cast truncates, so the added millisecond lands the wake at or after the deadline. For
// example, 2.7 ms left gives 2+1 = 3, and a deadline already past gives 1.
int millisUntil(Clock::time_point when, Clock::time_point now) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count();
    return int(std::clamp<long long>(left, 0, kIdleWaitMs) + 1);
}

// EINTR is grouped with would-block: the caller just stops and tries again on the next wake.
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

// Sends from the front of unsent, without blocking, until it is empty. On would-block the rest
// waits for the next POLLOUT; any other error ends the link as lost but keeps the records already
// received. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void SocketTable::writeUnsent(Connection& connection) {
    while (!connection.unsent.empty()) {
        ssize_t written = ::send(connection.fd, connection.unsent.data(), connection.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0) {
            if (!wouldBlock()) end(connection, kLinkLost, false);
            return;
        }
        connection.unsent.erase(0, size_t(written));
    }
}

// Takes at most kMostAcceptsPerWake per wake, so one busy listener cannot hold the lock for long;
// the rest stay pending and poll reports the listener again. An accepted connection gets its own
// handle and status entry, shows as connected, and queues with its peer address in host order.
void SocketTable::acceptWaiting(Connection& listening) {
    for (int i = 0; i < kMostAcceptsPerWake; ++i) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int fd = accept4(listening.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        std::deque<WaitingConnection>& waiting = register_[listening.slot].waiting;
        if (waiting.size() >= kMostWaitingConnections || peer.sin_family != AF_INET) {
            ::close(fd);
            continue;
        }
        Connection incoming;
        incoming.kind = Connection::Kind::Incoming;
        incoming.fd = fd;
        incoming.connected = true;
        // add gives 0 when register_ has no slot for the new handle.
        int32_t handle = add(std::move(incoming));
        if (!handle) {
            ::close(fd);
            continue;
        }
        setLink(*find(handle), kLinkConnected);
        waiting.push_back({handle, ntohl(peer.sin_addr.s_addr)});
    }
}

// Reads until the socket would block, the link ends, or the queued records reach kMostQueuedBytes.
// At that limit run stops polling for input until GetNextSocketRecord frees room. A zero-byte read
// (peer closed) or an error ends the link but keeps cut records; a lying header drops them too.
void SocketTable::readAvailable(Connection& connection) {
    uint8_t buffer[16384];
    while (!connection.ended && connection.queuedBytes < kMostQueuedBytes) {
        ssize_t got = recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && wouldBlock()) return;
        if (got <= 0) {
            end(connection, kLinkLost, false);
            return;
        }
        connection.lastBytes = Clock::now();
        size_t before = connection.records.size();
        if (connection.cutter.feed(buffer, size_t(got), connection.records) == RecordCutter::Result::Refused) {
            end(connection, kLinkLost, true);
            return;
        }
        // Only records completed by this chunk add to the queue's cost.
        for (size_t i = before; i < connection.records.size(); ++i) connection.queuedBytes += queuedCost(connection.records[i]);
        recordsChanged(connection);
    }
}

// Runs when a connecting socket polls writable. SO_ERROR gives the connect outcome, and a
// still-pending one waits for another poll. On success, records sent while connecting are flushed.
void SocketTable::finishConnecting(Connection& connection) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == EINPROGRESS || error == EALREADY) return;
    if (error != 0) {
        end(connection, kLinkFailed, true);
        return;
    }
    connection.connecting = false;
    connection.connected = true;
    setLink(connection, kLinkConnected);
    writeUnsent(connection);
}

// Each pass builds the poll list under the lock, polls without it so program calls are not held
// up, then handles the results under the lock again.
void SocketTable::run() {
    std::vector<pollfd> polled;
    std::vector<int32_t> handles;
    while (!stopping_) {
        // Entry 0 is the wake descriptor with placeholder handle 0, so polled[i] and handles[i]
        // stay paired.
        polled.assign(1, pollfd{wakeFd_, POLLIN, 0});
        handles.assign(1, 0);
        int waitMs = kIdleWaitMs;
        {
            std::lock_guard<std::mutex> hold(lock);
            auto now = Clock::now();
            for (auto& [handle, c] : connections_) {
                if (c.ended) continue;
                short events = 0;
                if (c.kind == Connection::Kind::Listening) {
                    if (!c.listening) continue;
                    events = POLLIN;
                } else if (c.connecting) {
                    events = POLLOUT;
                    waitMs = std::min(waitMs, millisUntil(c.connectDeadline, now));
                } else if (c.connected) {
                    if (stalling(c)) waitMs = std::min(waitMs, millisUntil(c.lastBytes + kStallTimeout, now));
                    // A connection at the queued limit is left out of POLLIN, so the kernel buffer
                    // fills and TCP slows the peer.
                    if (c.reading && c.queuedBytes < kMostQueuedBytes) events |= POLLIN;
                    if (!c.unsent.empty()) events |= POLLOUT;
                } else {
                    continue;
                }
                polled.push_back(pollfd{c.fd, events, 0});
                handles.push_back(handle);
            }
        }
        poll(polled.data(), polled.size(), waitMs);
        uint64_t count;
        // The eventfd is non-blocking, so this empties its counter and stops; left unread, it
        // would make every poll return at once.
        while (read(wakeFd_, &count, sizeof count) > 0) {
        }
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = 1; i < polled.size(); ++i) {
            Connection* c = find(handles[i]);
            // While unlocked, the connection may have been closed or ended; the fd comparison
            // skips a result that was meant for another descriptor.
            if (!c || c->fd != polled[i].fd || c->ended || !polled[i].revents) continue;
            short got = polled[i].revents;
            if (c->kind == Connection::Kind::Listening) {
                acceptWaiting(*c);
            } else if (c->connecting) {
                finishConnecting(*c);
            } else {
                // A reset seen while not reading ends the link too (it would wake every poll).
                bool canRead = c->reading && c->queuedBytes < kMostQueuedBytes;
                if (canRead && (got & (POLLIN | POLLHUP | POLLERR))) readAvailable(*c);
                else if (got & (POLLHUP | POLLERR)) end(*c, kLinkLost, false);
                // Writing is still tried after a read, unless that read ended the link.
                if (!c->ended && (got & POLLOUT)) writeUnsent(*c);
            }
        }
        // Runs every pass, whatever woke the thread, so a deadline that passed during poll is
        // acted on now.
        endOverdue();
    }
}

// A connect past its deadline fails and drops its records. A stalling connection silent for
// kStallTimeout is lost but keeps its records. Ended connections stay in the table until closed.
void SocketTable::endOverdue() {
    auto now = Clock::now();
    for (auto& [handle, c] : connections_) {
        if (c.connecting && !c.ended && now >= c.connectDeadline) end(c, kLinkFailed, true);
        if (stalling(c) && now >= c.lastBytes + kStallTimeout) end(c, kLinkLost, false);
    }
}

}  // namespace kestrova::sockets
