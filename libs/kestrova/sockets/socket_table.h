// Every socket the program made or accepted, the status register beside them, and the
// poll thread that connects, accepts, reads and writes for all of them. One lock guards
// it all; the poll thread holds it only between polls. Program banks are touched only by
// the program's own calls, never by the poll thread.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sockets/record_cutter.h"
#include "sockets/status_register.h"

namespace kestrova::sockets {

using Clock = std::chrono::steady_clock;

constexpr size_t kMostQueuedBytes = 256 * 1024;  // received records waiting; reading pauses above

// What a waiting record costs against kMostQueuedBytes, its bookkeeping included, so
// that a flood of tiny records is bounded too.
inline size_t queuedCost(const Record& record) { return record.size() + 64; }
constexpr size_t kMostUnsentBytes = 512 * 1024;  // records not yet written; more are refused
constexpr auto kConnectTimeout = std::chrono::seconds(15);
constexpr auto kStallTimeout = std::chrono::seconds(10);  // a record begun but not continued ends the link

struct Connection {
    enum class Kind { Listening, Outgoing, Incoming };
    Kind kind = Kind::Outgoing;
    int fd = -1;
    int slot = -1;
    bool listening = false;   // listen() done
    bool connecting = false;  // connect() under way
    bool connected = false;
    bool reading = false;     // the program defined a read bank
    bool ended = false;       // nothing more goes either way
    std::optional<sockaddr_in> peer;  // outgoing: where to; empty when the address was not understood
    Clock::time_point connectDeadline;
    RecordCutter cutter;
    Clock::time_point lastBytes;  // when bytes last arrived
    std::deque<Record> records;
    size_t queuedBytes = 0;
    std::string unsent;
};

class SocketTable {
public:
    static SocketTable& instance();

    std::mutex lock;  // held by every caller of the functions below

    // The program's status bank (0 for none); false while sockets are open.
    bool setStatusBank(int32_t bank);
    bool hasStatusBank() const { return statusBank_ != 0; }
    // The new connection's handle (its status entry claimed), or 0 when the bank is full.
    int32_t add(Connection&& connection);
    Connection* find(int32_t handle);
    // Closes the socket, zeroes its status entry and forgets it (and, for a listening
    // socket, the connections it has not handed over yet).
    void close(int32_t handle);
    void closeAll();
    // Ends a connection for good: no more bytes either way, `link` shown in its entry.
    // `dropRecords` also forgets the records not yet taken.
    void end(Connection& connection, uint8_t link, bool dropRecords);
    void setLink(Connection& connection, uint8_t link) { register_[connection.slot].link = link; }
    // Brings the socket's status entry up to date.
    void publish(const Connection& connection);
    // After records were added or taken.
    void recordsChanged(Connection& connection);
    // Appends a record to the connection's outgoing bytes and writes what the socket takes now.
    void send(Connection& connection, Record&& record);

    void startThread();
    void stopThread();  // call without holding the lock
    void wake();

private:
    SocketTable();
    void run();  // the poll thread (poll_loop.cpp)
    void writeUnsent(Connection& connection);
    void acceptWaiting(Connection& listening);
    void readAvailable(Connection& connection);
    void finishConnecting(Connection& connection);
    void endOverdue();
    // A record begun, not continued, while reading goes on.
    static bool stalling(const Connection& c) {
        return c.reading && !c.ended && c.queuedBytes < kMostQueuedBytes && c.cutter.partialBytes() > 0;
    }

    std::map<int32_t, Connection> connections_;
    StatusRegister register_;
    int32_t statusBank_ = 0;
    int32_t nextHandle_ = 1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace kestrova::sockets
