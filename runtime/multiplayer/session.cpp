// The session engine (see session.h): greeting, player lists, message routing, departures
// and host migration. Records that break the protocol drop the connection that sent them.
#include "runtime/multiplayer/session.h"

#include "runtime/multiplayer/discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tarsk::multiplayer {
namespace {

// The version is sent as the Hello argument, and a host refuses any other value.
constexpr int32_t kProtocolVersion = 1;
// Peer ids fit in 15 bits, so a player id stays positive. For example, peer 3 with counter 2 gives
// 0x30002.
constexpr int32_t kMaxPeer = 0x7FFF;      // player ids are peer << 16 | counter
// Each machine hands out at most 65535 player ids over a session. Counters are not reused.
constexpr int32_t kMaxPlayerCounter = 0xFFFF;
constexpr size_t kReliableBacklog = 64u << 20;   // beyond it reliable sends are refused
constexpr size_t kUnreliableBacklog = 256u << 10;  // beyond it unreliable ones are dropped
constexpr size_t kQueuedBytesLimit = 64u << 20;  // beyond it reading pauses
// When the session is destroyed, each connection gets this long for what is still queued to it.
constexpr int kLeaveFlushMillis = 2000;
// How much receive room each recv asks of the reader.
constexpr size_t kReadRoom = 64u << 10;
// A program that polled this recently still polls: the network thread leaves reading to it.
constexpr int64_t kProgramPollsNanos = 200'000'000;
// What a machine may hold for another: players, and (until it has said who it is) the
// size of its first record and the time to send it.
constexpr int32_t kMaxPlayersPerPeer = 256;
// Records from a connection that has not greeted may carry no more data than this. Once it greets,
// the limit rises to kMaxRecordData.
constexpr uint32_t kMaxGreetingData = 1024;
constexpr int64_t kGreetingNanos = 5'000'000'000;
// Accepting pauses this long when it fails for want of descriptors or memory.
constexpr int64_t kAcceptBackOffNanos = 250'000'000;

int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The peer part of a player id; for example, 0x30002 >> 16 is 3.
int32_t ownerOf(int32_t player) { return player >> 16; }

}  // namespace

Session::Session(std::string name, uint16_t sessionPort) : name_(std::move(name)), sessionPort_(sessionPort) {}

// The first listener sets ownPort_, the port named in Hello and Introduce. A later listener, such
// as one opened at the session port after becoming host, leaves it unchanged.
bool Session::openListener(uint16_t port) {
    int listener = listenOn(port);
    if (listener < 0) return false;
    listeners_.push_back(listener);
    if (!ownPort_) ownPort_ = boundPort(listener);
    return true;
}

std::unique_ptr<Session> Session::host(const std::string& name, uint16_t port) {
    if (name.size() > kMaxNameBytes) return nullptr;
    std::unique_ptr<Session> session(new Session(name, port));
    if (!session->openListener(port)) return nullptr;
    // The first host is peer 1. Joiners get ids from newPeerId, starting at 2.
    session->self_ = session->hostPeer_ = session->highestPeer_ = 1;
    session->responder_ = openResponder(port);  // without it the session is joined by address only
    session->start();
    return session;
}

std::unique_ptr<Session> Session::join(const std::string& name, Endpoint host, int timeoutMillis) {
    // One deadline covers connecting, the Hello, the Welcome, and connecting to the other
    // machines.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    if (name.size() > kMaxNameBytes) return nullptr;
    std::unique_ptr<Session> session(new Session(name, host.port));
    // Port 0 lets the system pick the port. Other machines learn it from the Hello and from the
    // host's Welcome lists.
    if (!session->openListener(0)) return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->socket = connectTo(host, timeoutMillis);
    if (connection->socket < 0) return nullptr;
    connection->address = host.address;
    session->connections_.push_back(std::move(connection));
    Connection& hostConnection = *session->connections_.back();
    std::string hello;
    // The Hello carries the protocol version as its argument, and the session name and this
    // machine's listening port as its payload.
    appendRecord(hello, RecordKind::Hello, kProtocolVersion,
                 PayloadWriter().text(name).int32(session->ownPort_).bytes());
    if (!writeAll(hostConnection.socket, hello, remainingMillis(deadline))) return nullptr;
    std::string received;
    Record record;
    // Reading goes on until one whole record parses. Bytes after it stay in the reader, and run()
    // processes them first.
    for (;;) {
        RecordReader::Status status = hostConnection.reader.next(record);
        if (status == RecordReader::Status::Ready) break;
        if (status == RecordReader::Status::Malformed) return nullptr;
        received.clear();
        if (!readSome(hostConnection.socket, received, remainingMillis(deadline))) return nullptr;
        hostConnection.reader.feed(received.data(), received.size());
    }
    // Any reply other than a Welcome, a Refused included, fails the join.
    if (record.kind != RecordKind::Welcome || !session->welcomeFrom(hostConnection, record, deadline)) return nullptr;
    session->start();
    return session;
}

// Takes in the peer id and the other machines the host listed (no more than a session
// can hold), and introduces this machine to each of them, all connected to at once before
// the join's deadline.
bool Session::welcomeFrom(Connection& host, const Record& welcome, std::chrono::steady_clock::time_point deadline) {
    PayloadReader payload(welcome.data);
    int32_t hostPeer, count;
    // The argument is this machine's new peer id. The payload holds the host's id, then a count of
    // entries of 12 bytes each (peer, address, port), checked against the bytes left.
    if (welcome.argument < 1 || welcome.argument > kMaxPeer || !payload.int32(hostPeer) || hostPeer < 1 ||
        hostPeer > kMaxPeer || hostPeer == welcome.argument || !payload.count(count, 12) || count > kMaxPeer - 2)
        return false;
    self_ = welcome.argument;
    host.peer = hostPeer_ = hostPeer;
    highestPeer_ = std::max(self_, hostPeer);
    std::vector<int32_t> peers(static_cast<size_t>(count)), ports(static_cast<size_t>(count));
    std::vector<Endpoint> endpoints(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t peer, address, port;
        // These results go unchecked because the count was already measured against the remaining
        // bytes.
        payload.int32(peer);
        payload.int32(address);
        payload.int32(port);
        if (peer < 1 || peer > kMaxPeer || peer == self_ || port < 1 || port > 65535) return false;
        highestPeer_ = std::max(highestPeer_, peer);
        peers[size_t(i)] = peer;
        ports[size_t(i)] = port;
        endpoints[size_t(i)] = {uint32_t(address), uint16_t(port)};
    }
    if (!payload.atEnd()) return false;
    std::string introduce;
    // The Introduce carries this machine's peer id and listening port. The other machine stores
    // the port and later lists it to new joiners.
    appendRecord(introduce, RecordKind::Introduce, self_, PayloadWriter().int32(ownPort_).bytes());
    std::vector<int> sockets = connectToAll(endpoints, deadline);
    for (size_t i = 0; i < sockets.size(); ++i) {
        if (sockets[i] < 0) continue;  // that machine is leaving, or does not answer
        auto connection = std::make_unique<Connection>();
        connection->socket = sockets[i];
        connection->peer = peers[i];
        connection->address = endpoints[i].address;
        connection->listenPort = ports[i];
        // The Introduce is queued rather than sent. The network thread sees the backlog and writes
        // it on its first turn.
        connection->outgoing = introduce;
        connections_.push_back(std::move(connection));
    }
    return true;
}

void Session::start() {
    // Without a pipe, wake() does nothing.
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
    // The thread starts only after the session is fully set up. From here on, members are shared
    // with it under mutex_.
    thread_ = std::thread([this] { run(); });
}

Session::~Session() {
    {
        // stopping_ is set under the lock, and wake() then makes the thread's poll return so it
        // can see the flag.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    for (auto& connection : connections_) {
        // Unsent output gets up to kLeaveFlushMillis per connection, written after the thread has
        // ended.
        if (!connection->dead && connection->backlog())
            writeAll(connection->socket, connection->outgoing.substr(connection->sent), kLeaveFlushMillis);
        close(connection->socket);
    }
    for (int listener : listeners_) close(listener);
    if (responder_ >= 0) close(responder_);
    for (int end : wakePipe_)
        if (end >= 0) close(end);
}

void Session::wake() {
    char byte = 1;
    // When the pipe is full a wake is already pending, so a failed write is ignored.
    if (wakePipe_[1] >= 0) (void)!write(wakePipe_[1], &byte, 1);
}

void Session::run() {
    // The thread holds the lock at all times except while waiting in poll.
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<pollfd> entries;
    for (auto& connection : connections_) processReceived(*connection);  // what came with the welcome
    while (!stopping_) {
        entries.clear();
        // Entry 0 is the wake pipe and entry 1 the responder, then one entry per listener, then
        // one per connection in connections_ order. The indices below depend on this layout.
        entries.push_back({wakePipe_[0], POLLIN, 0});
        entries.push_back({responder_, POLLIN, 0});  // ignored by poll while -1
        bool accepting = steadyNanos() >= acceptPausedUntil_;
        for (int listener : listeners_) entries.push_back({listener, short(accepting ? POLLIN : 0), 0});
        // While the program polls, it reads; the thread then only looks again once the
        // program may have stopped.
        bool programReads = programPolls();
        // Reading pauses once queued events reach kQueuedBytesLimit. nextEvent wakes the thread
        // when they drop below it.
        bool reading = queuedBytes_ < kQueuedBytesLimit && !programReads;
        for (auto& connection : connections_)
            entries.push_back({connection->socket,
                               short((reading ? POLLIN : 0) | (connection->backlog() ? POLLOUT : 0)), 0});
        int timeout = pollMillis();
        // While the program polls, the wait ends when it would count as stopped. For example, 180
        // ms after its last poll, the wait is 21 ms.
        if (programReads && (timeout < 0 || programPollsMillisLeft() < timeout)) timeout = programPollsMillisLeft();
        lock.unlock();
        int ready = poll(entries.data(), entries.size(), timeout);
        lock.lock();
        if (ready < 0) {
            if (errno == EINTR) continue;
            // Any other poll failure queues Lost and ends the thread. The session stays until it
            // is destroyed.
            queue({SessionEvent::Kind::Lost, 0, {}});
            return;
        }
        if (entries[0].revents) {
            char drain[64];
            // Every wake byte is drained. The pipe is non-blocking, so read stops once it is
            // empty.
            while (read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (entries[1].revents & POLLIN) answerQueries(responder_, name_, sessionPort_);
        size_t listenerCount = listeners_.size();
        for (size_t i = 0; i < listenerCount; ++i)
            if (entries[2 + i].revents & POLLIN) acceptFrom(entries[2 + i].fd);
        // Connections accepted just now are not in `entries`; they are polled next turn.
        for (size_t i = 0; i < entries.size() - 2 - listenerCount; ++i) {
            // Connections are only appended during this turn, so indices into connections_ still
            // match the entries after 2 + listenerCount.
            Connection& connection = *connections_[i];
            short events = entries[2 + listenerCount + i].revents;
            // Writes are flushed before reading, because a read may queue records (a Welcome, for
            // example) and flush them itself.
            if (events & POLLOUT) flush(connection);
            // POLLHUP or POLLERR leads to a recv that marks the connection dead.
            if (events & (POLLIN | POLLHUP | POLLERR)) readFrom(connection);
        }
        dropLateGreetings();
        for (size_t i = 0; i < connections_.size();) {
            Connection& connection = *connections_[i];
            // After a Refused, closeWhenSent ends the connection only once all its output is
            // written.
            if (connection.closeWhenSent && !connection.backlog()) connection.dead = true;
            if (!connection.dead) {
                ++i;
                continue;
            }
            // The connection leaves the list before depart, so depart's choice of a new host
            // doesn't count it.
            std::unique_ptr<Connection> gone = std::move(connections_[i]);
            connections_.erase(connections_.begin() + std::ptrdiff_t(i));
            close(gone->socket);
            depart(*gone);
        }
    }
}

// Until the next greeting deadline or the end of an accept pause; -1 for none.
int Session::pollMillis() {
    // 0 means no deadline. greetBy is 0 on connections this machine opened itself.
    int64_t now = steadyNanos(), until = 0;
    for (auto& connection : connections_)
        if (!connection->peer && connection->greetBy && (!until || connection->greetBy < until)) until = connection->greetBy;
    if (acceptPausedUntil_ > now && (!until || acceptPausedUntil_ < until)) until = acceptPausedUntil_;
    if (!until) return -1;
    // One millisecond is added so poll doesn't return just before the deadline. For example, 2.5
    // ms left gives 3.
    return until <= now ? 0 : int((until - now) / 1'000'000) + 1;
}

void Session::dropLateGreetings() {
    int64_t now = steadyNanos();
    for (auto& connection : connections_)
        if (!connection->peer && connection->greetBy && now >= connection->greetBy) connection->dead = true;
}

void Session::acceptFrom(int listener) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int socket = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0) {
        // When descriptors or memory run out, the listener goes unpolled for kAcceptBackOffNanos
        // instead of returning ready at once each turn. Other errors just return.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            acceptPausedUntil_ = steadyNanos() + kAcceptBackOffNanos;
        return;
    }
    int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->address = ntohl(peer.sin_addr.s_addr);
    // A new connection must send Hello or Introduce by greetBy, or dropLateGreetings drops it.
    connection->greetBy = steadyNanos() + kGreetingNanos;
    connection->reader.limitData(kMaxGreetingData);
    connections_.push_back(std::move(connection));
}

void Session::flush(Connection& connection) {
    while (connection.backlog() && !connection.dead) {
        ssize_t sent = ::send(connection.socket, connection.outgoing.data() + connection.sent, connection.backlog(),
                              MSG_NOSIGNAL);
        if (sent > 0) {
            connection.sent += size_t(sent);
        } else {
            // A send that took nothing (0) also stops the loop, but leaves the connection alive.
            if (sent < 0 && errno != EAGAIN && errno != EINTR) connection.dead = true;
            break;
        }
    }
    // Once everything is written, the buffer is reset so it does not grow without end.
    if (!connection.backlog()) {
        connection.outgoing.clear();
        connection.sent = 0;
    } else if (connection.sent > (1u << 20)) {
        connection.outgoing.erase(0, connection.sent);
        connection.sent = 0;
    }
}

void Session::readFrom(Connection& connection) {
    size_t available;
    // The reader gives up to kReadRoom bytes of room. recv writes into it, and commit adds what
    // arrived to the stream.
    char* room = connection.reader.room(kReadRoom, available);
    ssize_t got = recv(connection.socket, room, available, 0);
    // 0 means the peer closed. Errors other than EAGAIN or EINTR end the connection too.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        connection.dead = true;
        return;
    }
    if (got < 0) return;
    connection.reader.commit(size_t(got));
    processReceived(connection);
}

void Session::processReceived(Connection& connection) {
    Record record;
    // Parsing stops at the first record that marks the connection dead. Later bytes are not looked
    // at.
    while (!connection.dead) {
        RecordReader::Status status = connection.reader.next(record);
        if (status == RecordReader::Status::NeedMore) break;
        if (status == RecordReader::Status::Malformed) {
            connection.dead = true;
            break;
        }
        process(connection, record);
    }
}

void Session::process(Connection& connection, Record& record) {
    // A connection with peer 0 has not greeted, so only Hello or Introduce is taken from it.
    bool sound = connection.peer ? processFromPeer(connection, record) : processGreeting(connection, record);
    if (!sound) connection.dead = true;
}

bool Session::processGreeting(Connection& connection, Record& record) {
    PayloadReader payload(record.data);
    if (record.kind == RecordKind::Hello) {
        std::string name;
        int32_t port;
        if (!payload.text(name) || !payload.int32(port) || !payload.atEnd() || port < 1 || port > 65535) return false;
        // A peer id is handed out only when the version matches, this machine is host, and the
        // name is this session's. For example, a Hello for another name gets Refused.
        int32_t peer = record.argument == kProtocolVersion && self_ == hostPeer_ && name == name_ ? newPeerId() : 0;
        if (!peer) {
            // A refusal counts as sound, so the connection closes once the Refused is written
            // rather than at once.
            appendRecord(connection.outgoing, RecordKind::Refused, 0);
            connection.closeWhenSent = true;
            flush(connection);
            return true;
        }
        PayloadWriter welcome;
        welcome.int32(self_);
        int32_t others = 0;
        // Only connections with a peer id are counted, matching the entries written below. The new
        // connection has no id yet.
        for (auto& other : connections_) others += other->peer != 0;
        welcome.int32(others);
        for (auto& other : connections_)
            if (other->peer) welcome.int32(other->peer).int32(int32_t(other->address)).int32(other->listenPort);
        connection.peer = peer;
        connection.listenPort = port;
        appendRecord(connection.outgoing, RecordKind::Welcome, connection.peer, welcome.bytes());
    } else if (record.kind == RecordKind::Introduce) {
        int32_t port;
        if (!payload.int32(port) || !payload.atEnd() || port < 1 || port > 65535) return false;
        // A joiner introduces itself only to the machines its host listed, all of which
        // joined before it; and a host knows every id it handed out.
        int32_t peer = record.argument;
        // For example, a machine with id 3 accepts an Introduce from 4 but not from 2. A host also
        // refuses ids above the highest it handed out.
        if (peer <= self_ || peer > kMaxPeer || (self_ == hostPeer_ && peer > highestPeer_)) return false;
        for (auto& other : connections_)
            if (other->peer == peer) return false;
        connection.peer = peer;
        connection.listenPort = port;
        highestPeer_ = std::max(highestPeer_, peer);
    } else {
        return false;
    }
    // Once greeted, the connection may send records as large as kMaxRecordData.
    connection.reader.limitData(kMaxRecordData);
    // Each newly greeted machine is sent this machine's own players.
    sendPlayers(connection);
    flush(connection);
    return true;
}

bool Session::processFromPeer(Connection& connection, Record& record) {
    PayloadReader payload(record.data);
    switch (record.kind) {
    case RecordKind::Players: {
        int32_t count;
        // The count is checked against the bytes left before the loop.
        if (!payload.count(count, 8)) return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t id;
            std::string name;
            if (!payload.int32(id) || !payload.text(name) || !takePlayer(connection, id, std::move(name)))
                return false;
        }
        return payload.atEnd();
    }
    case RecordKind::PlayerCreated: {
        std::string name;
        // The argument is the new player's id.
        return payload.text(name) && payload.atEnd() && takePlayer(connection, record.argument, std::move(name));
    }
    case RecordKind::PlayerDestroyed: {
        // Only the owning machine may destroy a player. An id that is unknown here is accepted but
        // reports nothing.
        if (ownerOf(record.argument) != connection.peer || !record.data.empty()) return false;
        if (players_.erase(record.argument)) {
            --connection.players;
            queue({SessionEvent::Kind::PlayerDestroyed, record.argument, {}});
        }
        return true;
    }
    case RecordKind::Message: {
        // The message's first int32 is the sender's player id, and it must belong to the sending
        // machine. The event's data is the whole message, header included.
        if (record.data.size() < 9 || ownerOf(getInt32(record.data.data())) != connection.peer) return false;
        queue({SessionEvent::Kind::Message, 0, std::move(record.data)});
        return true;
    }
    case RecordKind::HostChanged: {
        if (record.argument != connection.peer || !record.data.empty()) return false;
        // A peer may only announce itself as host.
        hostPeer_ = record.argument;
        return true;
    }
    default:
        return false;
    }
}

// A player of the connection's machine: its id must be one that machine hands out, its
// name and the machine's player count within their limits.
bool Session::takePlayer(Connection& connection, int32_t id, std::string name) {
    // For example, from peer 3, id 0x30001 is taken, while 0x40001 breaks the protocol.
    if (id <= 0 || ownerOf(id) != connection.peer || name.size() > kMaxNameBytes) return false;
    // A repeat is accepted and ignored, since both a Players list and a PlayerCreated can name the
    // same player.
    if (players_.count(id)) return true;
    if (connection.players >= kMaxPlayersPerPeer) return false;
    ++connection.players;
    players_[id] = {name, connection.peer};
    queue({SessionEvent::Kind::PlayerCreated, id, std::move(name)});
    return true;
}

void Session::sendPlayers(Connection& connection) {
    PayloadWriter list;
    int32_t own = 0;
    // Own players are counted first, because the count comes before the entries.
    for (auto& [id, player] : players_) own += player.peer == self_;
    list.int32(own);
    for (auto& [id, player] : players_)
        if (player.peer == self_) list.int32(id).text(player.name);
    appendRecord(connection.outgoing, RecordKind::Players, 0, list.bytes());
}

// Writes the record in one go when nothing waits before it; what the socket does not take
// waits for the network thread.
void Session::sendRecord(Connection& connection, RecordKind kind, int32_t argument, std::string_view data) {
    // When output is already waiting, the record is appended to keep the order and a flush is
    // tried.
    if (connection.backlog()) {
        appendRecord(connection.outgoing, kind, argument, data);
        return flush(connection);
    }
    char header[kRecordHeaderSize];
    putRecordHeader(header, kind, argument, data.size());
    // Header and data go out in one sendmsg call, without copying the data into a buffer.
    iovec parts[2] = {{header, sizeof header}, {const_cast<char*>(data.data()), data.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = data.empty() ? 1 : 2;
    ssize_t sent = sendmsg(connection.socket, &message, MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EINTR) return void(connection.dead = true);
        sent = 0;
    }
    // What the socket didn't take goes to outgoing. For example, sent = 5 queues the header from
    // byte 5 plus all the data. A send past the header queues only the data after it.
    if (size_t(sent) < sizeof header) connection.outgoing.append(header + sent, sizeof header - size_t(sent));
    size_t dataSent = size_t(sent) > sizeof header ? size_t(sent) - sizeof header : 0;
    connection.outgoing.append(data.substr(dataSent));
}

void Session::broadcast(RecordKind kind, int32_t argument, std::string_view data) {
    for (auto& connection : connections_)
        if (connection->peer && !connection->dead) sendRecord(*connection, kind, argument, data);
}

// Sends go straight to the sockets and a polling program reads them itself; the thread
// is woken only to finish writes they left, or to take down connections that ended.
void Session::wakeForWork() {
    // The loop returns at the first connection that needs the thread, since one wake is enough.
    for (auto& connection : connections_)
        if (connection->backlog() || connection->dead || connection->closeWhenSent) return wake();
}

bool Session::programPolls() const {
    return steadyNanos() - programPolledAt_.load(std::memory_order_relaxed) < kProgramPollsNanos;
}

int Session::programPollsMillisLeft() const {
    int64_t left = kProgramPollsNanos - (steadyNanos() - programPolledAt_.load(std::memory_order_relaxed));
    // The result is rounded up; for example, 20.5 ms left gives 21.
    return left > 0 ? int(left / 1'000'000) + 1 : 0;
}

void Session::depart(Connection& connection) {
    // A connection that never greeted has no players and no part in choosing the host.
    if (!connection.peer) return;
    for (auto it = players_.begin(); it != players_.end();) {
        if (it->second.peer != connection.peer) {
            ++it;
            continue;
        }
        queue({SessionEvent::Kind::PlayerDestroyed, it->first, {}});
        it = players_.erase(it);
    }
    if (connection.peer != hostPeer_) return;
    // The new host is the lowest peer id among this machine and its live connections.
    int32_t next = self_;
    for (auto& other : connections_)
        if (other->peer && !other->dead) next = std::min(next, other->peer);
    hostPeer_ = next;
    if (next == self_) becomeHost();
}

// The next id a host hands out; past the highest, the lowest no machine or player holds
// (0 when there is none).
int32_t Session::newPeerId() {
    // Ids count up while they last. For example, a host whose highest is 5 hands out 6.
    if (highestPeer_ < kMaxPeer) return ++highestPeer_;
    // One flag for each peer id from 0 to kMaxPeer.
    std::vector<bool> taken(size_t(kMaxPeer) + 1);
    taken[size_t(self_)] = true;
    for (auto& connection : connections_) taken[size_t(connection->peer)] = true;
    for (auto& [id, player] : players_) taken[size_t(player.peer)] = true;
    // The search starts at 2, because 1 is the first host's id.
    for (int32_t peer = 2; peer <= kMaxPeer; ++peer)
        if (!taken[size_t(peer)]) return peer;
    return 0;
}

void Session::becomeHost() {
    queue({SessionEvent::Kind::BecameHost, 0, {}});
    broadcast(RecordKind::HostChanged, self_);
    if (ownPort_ != sessionPort_) openListener(sessionPort_);  // newcomers may find it there
    // A joiner has no responder. As host it now answers discovery at the session port, if it can
    // bind there.
    if (responder_ < 0) responder_ = openResponder(sessionPort_);
}

void Session::queue(SessionEvent event) {
    // queuedBytes_ counts the data plus the event's own size. nextEvent subtracts the same amount.
    queuedBytes_ += event.data.size() + sizeof event;
    events_.push_back(std::move(event));
    // The atomic count lets nextEvent see whether events wait without taking the lock.
    eventCount_.store(events_.size(), std::memory_order_release);
}

int32_t Session::createPlayer(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (playerCounter_ >= kMaxPlayerCounter || name.size() > kMaxNameBytes) return 0;
    // For example, peer 2's first player is 0x20001.
    int32_t id = (self_ << 16) | ++playerCounter_;
    players_[id] = {name, self_};
    broadcast(RecordKind::PlayerCreated, id, PayloadWriter().text(name).bytes());
    wakeForWork();
    return id;
}

void Session::destroyPlayer(int32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = players_.find(id);
    // Only this machine's own players can be destroyed here.
    if (it == players_.end() || it->second.peer != self_) return;
    players_.erase(it);
    broadcast(RecordKind::PlayerDestroyed, id);
    wakeForWork();
}

std::vector<PlayerEntry> Session::players() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PlayerEntry> all;
    for (auto& [id, player] : players_) all.push_back({id, player.name});
    return all;
}

bool Session::send(std::string_view netMessage, int32_t from, int32_t to, bool reliable) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto sender = players_.find(from);
    // The sender must be a local player; sending as a remote player's id returns false.
    if (sender == players_.end() || sender->second.peer != self_ || netMessage.size() > kMaxRecordData) return false;
    int32_t targetPeer = 0;
    // A receiver of 0 sends to every greeted machine. Any other receiver sends only to the machine
    // that owns it.
    if (to != 0) {
        auto receiver = players_.find(to);
        if (receiver == players_.end()) return false;
        targetPeer = receiver->second.peer;
        if (targetPeer == self_) return true;  // a message between players of one machine is not returned
    }
    std::vector<Connection*> targets;
    for (auto& connection : connections_) {
        if (!connection->peer || connection->dead || (targetPeer && connection->peer != targetPeer)) continue;
        // If any target's backlog is over the limit, the reliable send fails and nothing is sent
        // to any machine.
        if (reliable && connection->backlog() > kReliableBacklog) return false;
        // An unreliable send skips backed-up connections and still returns true.
        if (!reliable && connection->backlog() > kUnreliableBacklog) continue;
        targets.push_back(connection.get());
    }
    // The reliable flag is sent as the record's argument.
    for (Connection* connection : targets) sendRecord(*connection, RecordKind::Message, reliable, netMessage);
    wakeForWork();
    return true;
}

bool Session::nextEvent(SessionEvent& event) {
    // This marks the program as polling, so the network thread leaves reading to it for the next
    // 200 ms.
    programPolledAt_.store(steadyNanos(), std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (eventCount_.load(std::memory_order_acquire) == 0) {
        // Reading here spares a waiting program the hand-over from the network thread.
        if (!lock.try_lock()) return false;
        if (queuedBytes_ < kQueuedBytesLimit) {
            for (auto& connection : connections_)
                if (!connection->dead) readFrom(*connection);
            wakeForWork();
        }
    } else {
        lock.lock();
    }
    if (events_.empty()) return false;
    event = std::move(events_.front());
    events_.pop_front();
    eventCount_.store(events_.size(), std::memory_order_release);
    // If reading was paused at the limit and this event brings the total below it, the thread is
    // woken to read again.
    bool paused = queuedBytes_ >= kQueuedBytesLimit;
    queuedBytes_ -= event.data.size() + sizeof event;
    if (paused && queuedBytes_ < kQueuedBytesLimit) wake();
    return true;
}

bool Session::isHost() {
    std::lock_guard<std::mutex> lock(mutex_);
    return self_ == hostPeer_;
}

}  // namespace tarsk::multiplayer
