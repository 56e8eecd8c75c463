// A multiplayer session over TCP: every machine connects to every other one, so each
// sender's reliable messages arrive in order, and the host is only the machine that
// admits newcomers and hands out peer ids. When the host leaves, the remaining machine
// with the lowest peer id takes over. A thread per session does the network work and
// queues what arrives; the program polls with nextEvent. While the program polls, it reads
// the connections itself and the thread leaves them alone, so an arriving message wakes
// no other thread. The host also answers discovery queries at the session port
// (discovery.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/multiplayer/net_sockets.h"
#include "runtime/multiplayer/wire_record.h"

namespace tarsk::multiplayer {

struct SessionEvent {
    enum class Kind { Message, PlayerCreated, PlayerDestroyed, BecameHost, Lost };
    Kind kind = Kind::Message;
    int32_t player = 0;  // PlayerCreated, PlayerDestroyed
    std::string data;    // Message: the net message; PlayerCreated: the name
};

struct PlayerEntry {
    int32_t id;
    std::string name;
};

class Session {
public:
    // Session and player names are at most this long.
    static constexpr size_t kMaxNameBytes = 256;

    // A new session named `name` admitting machines at `port`; null when the port is taken
    // or the name too long.
    static std::unique_ptr<Session> host(const std::string& name, uint16_t port);
    // Joins the session named exactly `name` whose host is at `host`; null when there is
    // none or the join did not finish within timeoutMillis (the machines the host lists
    // are connected to in that time too; those that do not answer are left out).
    static std::unique_ptr<Session> join(const std::string& name, Endpoint host, int timeoutMillis);
    // Leaves the session: what is queued for sending is flushed (within a bound) first.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A new player of this machine; 0 when this machine has no ids left or the name is too long.
    int32_t createPlayer(const std::string& name);
    void destroyPlayer(int32_t id);
    // Every player in the session, this machine's included.
    std::vector<PlayerEntry> players();
    // Sends a net message from a player of this machine to player `to` (0: all). Reliable
    // messages arrive once and in order; unreliable ones are dropped when the connection
    // is backed up. False when refused (unknown players, too long, backlog full).
    bool send(std::string_view netMessage, int32_t from, int32_t to, bool reliable);
    // Takes the next thing that happened; false when nothing is queued.
    bool nextEvent(SessionEvent& event);
    bool isHost();
    // The port this machine's session listener is on (the session port for the host).
    uint16_t listeningPort() const { return ownPort_; }

private:
    struct Connection {
        int socket = -1;
        int32_t peer = 0;  // 0 until the peer said who it is
        int64_t greetBy = 0;  // accepted: dropped when it has not said who it is by then
        int32_t players = 0;
        uint32_t address = 0;
        int32_t listenPort = 0;
        RecordReader reader;
        std::string outgoing;
        size_t sent = 0;
        bool closeWhenSent = false;
        bool dead = false;
        size_t backlog() const { return outgoing.size() - sent; }
    };
    struct Player {
        std::string name;
        int32_t peer;
    };

    Session(std::string name, uint16_t sessionPort);
    bool openListener(uint16_t port);
    void start();
    void run();
    void wake();
    void acceptFrom(int listener);
    void readFrom(Connection& connection);
    void processReceived(Connection& connection);
    void flush(Connection& connection);
    void sendRecord(Connection& connection, RecordKind kind, int32_t argument, std::string_view data = {});
    bool programPolls() const;
    int programPollsMillisLeft() const;
    void process(Connection& connection, Record& record);
    bool processGreeting(Connection& connection, Record& record);
    bool processFromPeer(Connection& connection, Record& record);
    bool takePlayer(Connection& connection, int32_t id, std::string name);
    void sendPlayers(Connection& connection);
    void broadcast(RecordKind kind, int32_t argument, std::string_view data = {});
    void wakeForWork();
    void depart(Connection& connection);
    void becomeHost();
    void queue(SessionEvent event);
    bool welcomeFrom(Connection& host, const Record& welcome, std::chrono::steady_clock::time_point deadline);
    int32_t newPeerId();
    int pollMillis();
    void dropLateGreetings();

    std::mutex mutex_;
    std::string name_;
    uint16_t sessionPort_;
    uint16_t ownPort_ = 0;
    std::vector<int> listeners_;
    int responder_ = -1;  // answers discovery queries while this machine is host
    std::vector<std::unique_ptr<Connection>> connections_;
    std::map<int32_t, Player> players_;
    std::deque<SessionEvent> events_;
    std::atomic<size_t> eventCount_{0};  // lets a polling program find nothing without the lock
    std::atomic<int64_t> programPolledAt_{0};  // steady clock nanoseconds of the last nextEvent
    size_t queuedBytes_ = 0;
    int32_t self_ = 0, hostPeer_ = 0, highestPeer_ = 0;
    int32_t playerCounter_ = 0;
    int64_t acceptPausedUntil_ = 0;  // steady clock nanoseconds; accepting failed for want of resources
    int wakePipe_[2] = {-1, -1};
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarsk::multiplayer
