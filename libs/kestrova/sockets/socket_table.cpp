// The table's bookkeeping on the program's side: handles, status entries, closing.
#include "sockets/socket_table.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "program_memory.h"

namespace kestrova::sockets {

SocketTable& SocketTable::instance() {
    // Never destroyed: the poll thread may outlive the program's last call.
    static auto* table = new SocketTable;
    return *table;
}

// The non-blocking eventfd is what wake writes to and the poll thread watches as its first entry.
// Its counter adds writes up, so several wakes make one wake-up.
SocketTable::SocketTable() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// Refused while any connection exists, since each one holds a slot sized from the bank. A bank too
// small for one entry, or bank 0, leaves no status bank and returns false.
bool SocketTable::setStatusBank(int32_t bank) {
    if (!connections_.empty()) return false;
    BankView view(bank);
    statusBank_ = view.holds(0, kEntrySize) ? bank : 0;
    register_.reset(statusBank_ ? view.size() : 0);
    return statusBank_ != 0;
}

// Handles go up from 1, skipping those in use and restarting at 1 if the counter has gone to 0 or
// below. The counter moves on even when claim refuses a slot and 0 is returned.
int32_t SocketTable::add(Connection&& connection) {
    while (nextHandle_ <= 0 || connections_.count(nextHandle_)) nextHandle_ = nextHandle_ <= 0 ? 1 : nextHandle_ + 1;
    int32_t handle = nextHandle_++;
    connection.slot = register_.claim(handle);
    if (connection.slot < 0) return 0;
    connections_.emplace(handle, std::move(connection));
    return handle;
}

Connection* SocketTable::find(int32_t handle) {
    auto found = connections_.find(handle);
    return found == connections_.end() ? nullptr : &found->second;
}

void SocketTable::close(int32_t handle) {
    auto found = connections_.find(handle);
    if (found == connections_.end()) return;
    Connection& connection = found->second;
    if (connection.kind == Connection::Kind::Listening) {
        // The waiting connections are moved out first, so the recursive closes do not change the
        // deque being walked.
        std::deque<WaitingConnection> waiting = std::move(register_[connection.slot].waiting);
        for (const WaitingConnection& w : waiting) close(w.socket);
    }
    // The poll thread may hold the socket in a poll() under way: shut it down now, so the
    // peer learns at once, and wake the thread so that it lets go.
    shutdown(connection.fd, SHUT_RDWR);
    ::close(connection.fd);
    wake();
    BankView bank(statusBank_);
    // The entry is zeroed and its slot released, so the program sees no stale status in a reused
    // slot.
    if (bank.valid()) StatusRegister::zero(bank.data(), bank.size(), connection.slot);
    register_.release(connection.slot);
    connections_.erase(handle);
}

void SocketTable::closeAll() {
    while (!connections_.empty()) close(connections_.begin()->first);
}

// Ends a link without closing it: the fd and handle stay, so the program can still read the status
// and kept records until Close_Socket. shutdown runs only on the first end.
void SocketTable::end(Connection& connection, uint8_t link, bool dropRecords) {
    if (!connection.ended) shutdown(connection.fd, SHUT_RDWR);
    connection.ended = true;
    connection.connecting = false;
    connection.cutter.drop();
    connection.unsent.clear();
    if (dropRecords) {
        connection.records.clear();
        connection.queuedBytes = 0;
    }
    setLink(connection, link);
    recordsChanged(connection);
}

void SocketTable::publish(const Connection& connection) {
    BankView bank(statusBank_);
    if (bank.valid()) register_.publish(bank.data(), bank.size(), connection.slot);
}

void SocketTable::recordsChanged(Connection& connection) {
    register_[connection.slot].recordsWaiting = connection.records.size();
}

// Written at once when connected; otherwise it waits for finishConnecting. The thread is woken
// only if bytes remain, so that it polls for POLLOUT.
void SocketTable::send(Connection& connection, Record&& record) {
    connection.unsent.append(record.begin(), record.end());
    if (connection.connected) writeUnsent(connection);
    if (!connection.unsent.empty()) wake();
}

// A second start is ignored while a poll thread is joinable.
void SocketTable::startThread() {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

// Must be called without holding lock: run takes it each pass, so join would wait forever.
void SocketTable::stopThread() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake();
    thread_.join();
}

// A failed write is ignored; it can only fail when the counter is already high, and a nonzero
// count already makes the descriptor readable.
void SocketTable::wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
}

}  // namespace kestrova::sockets
