// The sockets group's records: sending, reading, taking records and the status entries.
#include <cstring>

#include "program_memory.h"
#include "sockets/socket_table.h"

using namespace kestrova;
using namespace kestrova::sockets;

namespace {

using Hold = std::lock_guard<std::mutex>;

bool carriesRecords(const Connection* c) { return c && c->kind != Connection::Kind::Listening && !c->ended; }

}  // namespace

// Sends bytes `offset` .. `offset` + `length` - 1 of the bank as one record (the library
// fills its bytes 0..3 in the copy it sends). 0 when the socket cannot send, the range
// is outside the bank, the length is not 5..131068, or too much waits unsent already.
KV_EXPORT int32_t Socket_SendData(int32_t socket, int32_t bank, int32_t offset, int32_t length) {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    Connection* c = table.find(socket);
    BankView view(bank);
    if (!carriesRecords(c) || length < int32_t(kSmallestRecord) || length > int32_t(kLargestRecord) || !view.holds(offset, length))
        return 0;
    if (c->unsent.size() + size_t(length) > kMostUnsentBytes) return 0;
    Record record(view.data() + offset, view.data() + offset + length);
    writeRecordHeader(record.data(), uint32_t(length));
    table.send(*c, std::move(record));
    return 1;
}

// Starts reading the socket: records are cut from what arrives and wait for
// GetNextSocketRecord. The bank must be a valid bank; received bytes are kept in the
// library's own memory, so freeing the bank is safe.
KV_EXPORT int32_t Socket_DefineReadBank(int32_t socket, int32_t bank) {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    Connection* c = table.find(socket);
    if (!c || c->kind == Connection::Kind::Listening || !BankView(bank).holds(0, 1)) return 0;
    c->reading = true;
    table.wake();
    return 1;
}

// Takes the oldest waiting record into the bank: its length at offset 0, the record as
// received from offset 4 (its type at 8). Gives the length, or 0 when none waits or the
// bank is not a bank. A record larger than the bank is refused and ends the connection
// (status 255).
KV_EXPORT int32_t GetNextSocketRecord(int32_t socket, int32_t bank) {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    Connection* c = table.find(socket);
    if (!c || c->records.empty()) return 0;
    BankView view(bank);
    if (!view.valid()) return 0;
    Record& record = c->records.front();
    if (!view.holds(0, int64_t(record.size()) + 4)) {
        table.end(*c, kLinkLost, true);
        return 0;
    }
    int32_t length = int32_t(record.size());
    view.writeInt(0, length);
    std::memcpy(view.data() + 4, record.data(), record.size());
    bool wasPaused = c->queuedBytes >= kMostQueuedBytes;
    c->queuedBytes -= queuedCost(record);
    c->records.pop_front();
    table.recordsChanged(*c);
    if (wasPaused) {
        c->lastBytes = Clock::now();  // the pause was ours, not the peer's
        table.wake();
    }
    return length;
}

// Forgets the records waiting on the socket (its entry's byte 7 goes to 0).
KV_EXPORT int32_t FreeSocketRecords(int32_t socket) {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    Connection* c = table.find(socket);
    if (!c) return 0;
    c->records.clear();
    c->queuedBytes = 0;
    c->lastBytes = Clock::now();
    table.recordsChanged(*c);
    table.publish(*c);
    table.wake();
    return 1;
}

// The offset of the socket's entry in the status bank, or -1 for an unknown socket. The
// entry is brought up to date first: the program looks each socket up once per frame
// before reading its entry.
KV_EXPORT int32_t Sock_Register_Find_Offset(int32_t socket) {
    SocketTable& table = SocketTable::instance();
    Hold hold(table.lock);
    Connection* c = table.find(socket);
    if (!c) return -1;
    table.publish(*c);
    return c->slot * int32_t(kEntrySize);
}
