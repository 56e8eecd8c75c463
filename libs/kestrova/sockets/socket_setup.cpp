// The sockets group's set-up: the status bank, the poll thread ("socket window"), making,
// listening, connecting and closing sockets. Each returns 1 (or a handle) on success,
// 0 for what it cannot do.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "program_memory.h"
#include "sockets/listen_address.h"
#include "sockets/socket_table.h"

using namespace kestrova;
using namespace kestrova::sockets;

namespace {

using Hold = std::lock_guard<std::mutex>;

int newSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

bool bindTo(int fd, const sockaddr_in& address) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A listening socket on `address` ("" for every interface) and `port`, or where
// KESTROVA_LISTEN says.
int32_t makeListening(const std::string& address, int32_t port) {
    bool understood;
    std::optional<sockaddr_in> where = listenOverride(understood);
    if (!understood) return 0;
    if (!where) {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_port = htons(uint16_t(port));
        if (port < 0 || port > 65535 || (!address.empty() && inet_pton(AF_INET, address.c_str(), &own.sin_addr) != 1)) return 0;
        where = own;
    }
    int fd = newSocket();
    if (fd < 0) return 0;
    if (!bindTo(fd, *where)) {
        close(fd);
        return 0;
    }
    Connection listening;
    listening.kind = Connection::Kind::Listening;
    listening.fd = fd;
    int32_t handle = SocketTable::instance().add(std::move(listening));
    if (!handle) close(fd);
    return handle;
}

// An outgoing socket to `address`:`peerPort` (KESTROVA_LISTEN's port instead, leaving from
// its address). An address not understood still gives a socket, whose connecting fails,
// so the program reports it like an unreachable one.
int32_t makeOutgoing(const std::string& address, int32_t peerPort) {
    bool understood;
    std::optional<sockaddr_in> own = listenOverride(understood);
    if (!understood) own.reset();
    int fd = newSocket();
    if (fd < 0) return 0;
    if (own) {
        sockaddr_in from = *own;
        from.sin_port = 0;
        if (!bindTo(fd, from)) {
            close(fd);
            return 0;
        }
    }
    Connection outgoing;
    outgoing.kind = Connection::Kind::Outgoing;
    outgoing.fd = fd;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = own ? own->sin_port : htons(uint16_t(peerPort));
    if (peerPort > 0 && peerPort <= 65535 && inet_pton(AF_INET, address.c_str(), &to.sin_addr) == 1) outgoing.peer = to;
    int32_t handle = SocketTable::instance().add(std::move(outgoing));
    if (!handle) close(fd);
    return handle;
}

bool startConnecting(SocketTable& table, Connection& c) {
    if (c.kind != Connection::Kind::Outgoing || c.connecting || c.connected || c.ended) return false;
    if (!c.peer) {
        table.end(c, kLinkFailed, true);
        return false;
    }
    if (connect(c.fd, reinterpret_cast<const sockaddr*>(&*c.peer), sizeof *c.peer) == 0) {
        c.connected = true;
        table.setLink(c, kLinkConnected);
        return true;
    }
    if (errno != EINPROGRESS) {
        table.end(c, kLinkFailed, true);
        return false;
    }
    c.connecting = true;
    c.connectDeadline = Clock::now() + kConnectTimeout;
    table.wake();
    return true;
}

}  // namespace

// The status bank (at least one 20-byte entry); refused while sockets are open.
KV_EXPORT int32_t WSABank(int32_t bank) {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    return table.setStatusBank(bank) ? 1 : 0;
}

// Starts the poll thread that serves every socket.
KV_EXPORT int32_t Socket_CreateWindow() {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    table.startThread();
    return 1;
}

// Stops the poll thread; open sockets stay open and wait for it.
KV_EXPORT int32_t Socket_CloseWindow() {
    SocketTable::instance().stopThread();
    return 1;
}

// Stops the poll thread, closes every socket (zeroing its entry) and forgets the status bank.
KV_EXPORT int32_t WSA_Cleanup() {
    SocketTable& table = SocketTable::instance();
    table.stopThread();
    Hold hold(table.lock);
    table.closeAll();
    table.setStatusBank(0);
    return 1;
}

// A listening socket (`listening` 1: on `address`, "" for any, and `port`) or an outgoing
// one (`connect` 1: to `address`:`peerPort`; the local port is left to the system, so
// that several connections can leave at once). 0 without a status bank or a free entry.
KV_EXPORT int32_t Make_Socket(const char* address, int32_t port, int32_t listening, int32_t connect, int32_t peerPort) {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    if (!table.hasStatusBank()) return 0;
    std::string text = address ? address : "";
    if (listening) return makeListening(text, port);
    if (connect) return makeOutgoing(text, peerPort);
    return 0;
}

// `outgoing` 0: a listening socket starts taking connections. `outgoing` 1: an outgoing
// socket starts connecting; the status entry then shows 1 (connected) or 254 (failed).
KV_EXPORT int32_t Socket_Listen(int32_t socket, int32_t outgoing) {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    Connection* c = table.find(socket);
    if (!c) return 0;
    if (outgoing) return startConnecting(table, *c) ? 1 : 0;
    if (c->kind != Connection::Kind::Listening || c->listening) return 0;
    if (listen(c->fd, SOMAXCONN) != 0) return 0;
    c->listening = true;
    table.wake();
    return 1;
}

// Closes the socket, forgets its records and zeroes its status entry.
KV_EXPORT int32_t Close_Socket(int32_t socket) {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    if (!table.find(socket)) return 0;
    table.close(socket);
    return 1;
}
