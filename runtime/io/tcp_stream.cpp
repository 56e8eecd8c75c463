/*
 * Implements TCP client and accepted streams and the listening server over POSIX sockets, with
 * reads bounded by the shared read timeout and accepts by the accept timeout. A stream keeps
 * pending_, received bytes that readLine fills in blocks and read drains first, and a state: 0
 * open, 1 peer closed, -1 failed. Once the state is nonzero, no more receiving or sending is
 * attempted, and only pending bytes can still be read. A failed socket is closed with zero linger,
 * so unsent data is discarded.
 */
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "runtime/host/arena.h"
#include "runtime/io/socket_streams.h"

namespace tarsk {
namespace {

// How many bytes readLine asks for per receive.
constexpr size_t kLineBlock = 4096;

// poll of one socket that retries on interruption.
int pollSocket(int socket, int timeoutMillis) {
    pollfd entry{socket, POLLIN, 0};
    int result;
    do result = poll(&entry, 1, timeoutMillis);
    while (result < 0 && errno == EINTR);
    return result;
}

// Closes a failed socket at once, without lingering over unsent data.
void closeSocket(int socket, bool failed) {
    if (failed) {
        // A zero linger time makes close drop unsent data and reset the connection instead of a
        // graceful shutdown.
        linger option{0, 0};
        setsockopt(socket, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }
    close(socket);
}

}  // namespace

SocketTimeouts& socketTimeouts() {
    static SocketTimeouts timeouts;
    return timeouts;
}

// Milliseconds from a monotonic clock, unaffected by changes to the wall clock; only differences
// between values are meaningful.
int64_t monotonicMillis() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Time left before the deadline, for poll; a deadline already passed gives 0, so the poll returns
// at once.
int remainingMillis(int64_t deadlineMillis) {
    int64_t left = deadlineMillis - monotonicMillis();
    return left > 0 ? int(left) : 0;
}

TcpStream::TcpStream(int socket, TcpServer* server, uint32_t peerAddress, int32_t peerPort)
    : socket_(socket), server_(server), peerAddress_(peerAddress), peerPort_(peerPort) {}

// A failed stream is reset rather than closed gracefully.
TcpStream::~TcpStream() { closeSocket(socket_, state_ == -1); }

void TcpStream::destroy() { arenaDelete(this); }

// Moves up to size bytes from the front of pending_: with 10 pending and size 4, four are copied
// and six remain.
int32_t TcpStream::takePending(char* out, int32_t size) {
    int32_t n = int32_t(std::min(pending_.size(), size_t(size)));
    pending_.copy(out, size_t(n));
    pending_.erase(0, size_t(n));
    return n;
}

// Receives without blocking and, when nothing is queued, polls until the deadline. Returns the
// byte count, or 0 after setting state_ to 1 on an orderly close or to -1 on timeout or error. A
// timeout marks the stream failed, so later reads return only pending bytes.
size_t TcpStream::receiveSome(char* into, size_t size, int64_t deadlineMillis) {
    for (;;) {
        ssize_t n = recv(socket_, into, size, MSG_DONTWAIT);
        if (n > 0) return size_t(n);
        if (n == 0) {
            state_ = 1;
            return 0;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (pollSocket(socket_, remainingMillis(deadlineMillis)) <= 0) {  // nothing came in time
                state_ = -1;
                return 0;
            }
        } else if (errno != EINTR) {
            state_ = -1;
            return 0;
        }
    }
}

// Pending bytes are given out first; then, while open, the rest comes from the socket against one
// deadline for the whole call. A read of 100 that receives 40 and then times out returns 40.
int32_t TcpStream::read(void* buffer, int32_t size) {
    if (size <= 0) return 0;
    char* out = static_cast<char*>(buffer);
    int32_t got = takePending(out, size);
    if (state_ != 0) return got;
    int64_t deadline = monotonicMillis() + socketTimeouts().tcpRead;
    while (got < size) {
        size_t n = receiveSome(out + got, size_t(size - got), deadline);
        if (n == 0) break;
        got += int32_t(n);
    }
    return got;
}

// Appends received blocks to pending_ until a line feed is present or receiving stops, and each
// search covers only the newly appended bytes. Without a line feed, all pending bytes become the
// line.
std::string TcpStream::readLine() {
    int64_t deadline = monotonicMillis() + socketTimeouts().tcpRead;
    size_t scanned = 0, end;
    while ((end = pending_.find('\n', scanned)) == std::string::npos) {
        scanned = pending_.size();
        char block[kLineBlock];
        size_t n = state_ == 0 ? receiveSome(block, sizeof block, deadline) : 0;
        if (n == 0) break;
        pending_.append(block, n);
    }
    std::string line;
    size_t taken = end == std::string::npos ? pending_.size() : end;
    for (size_t i = 0; i < taken; ++i)
        if (pending_[i] != '\r') line += pending_[i];
    // With pending "ab\r\ncd", end is 3, the line is "ab", four bytes are erased and "cd" stays
    // for the next read.
    pending_.erase(0, end == std::string::npos ? taken : taken + 1);
    return line;
}

// Loops over partial sends until all size bytes go; MSG_NOSIGNAL keeps a vanished peer from
// raising SIGPIPE. Any failure marks the stream failed and returns 0, even if some bytes were
// sent.
int32_t TcpStream::write(const void* buffer, int32_t size) {
    if (state_ != 0 || size <= 0) return 0;
    const char* data = static_cast<const char*>(buffer);
    int32_t sent = 0;
    while (sent < size) {
        ssize_t n = send(socket_, data + sent, size_t(size - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            state_ = -1;
            return 0;
        }
        sent += int32_t(n);
    }
    return sent;
}

// Pending bytes plus those the kernel has queued.
int32_t TcpStream::avail() {
    if (state_ != 0) return int32_t(pending_.size());
    int queued = 0;
    if (ioctl(socket_, FIONREAD, &queued) < 0) {
        state_ = -1;
        return int32_t(pending_.size());
    }
    return int32_t(pending_.size()) + queued;
}

// Not at the end while pending bytes remain. Otherwise a zero-timeout poll decides: a readable
// socket with an error is failed, and a readable socket with nothing queued means the peer closed
// (state 1).
int32_t TcpStream::eof() {
    if (!pending_.empty()) return 0;
    if (state_ != 0) return state_;
    int ready = pollSocket(socket_, 0);
    if (ready < 0) return state_ = -1;
    if (ready == 0) return 0;
    int pending = 0;
    socklen_t length = sizeof pending;
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &pending, &length) < 0 || pending != 0) return state_ = -1;
    int queued = 0;
    if (ioctl(socket_, FIONREAD, &queued) < 0) return state_ = -1;
    if (queued == 0) state_ = 1;
    return state_;
}

TcpServer::~TcpServer() { closeSocket(socket_, state_ == -1); }

// Waits up to the accept timeout. A timeout returns nullptr and leaves the state alone, but a
// failed poll or accept marks the server failed, and later calls return nullptr at once.
TcpStream* TcpServer::accept() {
    if (state_ != 0) return nullptr;
    int ready = pollSocket(socket_, socketTimeouts().tcpAccept);
    if (ready == 0) return nullptr;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int socket = ready > 0 ? ::accept4(socket_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC) : -1;
    if (socket < 0) {
        state_ = -1;
        return nullptr;
    }
    auto* stream = arenaNew<TcpStream>(socket, this, ntohl(peer.sin_addr.s_addr), int32_t(ntohs(peer.sin_port)));
    streams_.insert(stream);
    return stream;
}

}  // namespace tarsk
