// The status bank the program polls: one 20-byte entry per socket.
//   0..3  the socket handle
//   4     listening socket: 1 = a connection is waiting (the program resets it to 0)
//   5     1 = connected (the program may set 2), 254 = connecting failed, 255 = lost
//   7     1 = a complete record is waiting (the program resets it to 0)
//   8..11 socket of the waiting connection (beside byte 4)
//   12..15 its peer's IPv4 address, most significant byte first
// The library keeps the truth in EntryState and writes it into the bank only on the
// program thread, so the program never sees a half-written entry and a byte the program
// changed is written again only when the library has something new to say in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kestrova::sockets {

constexpr uint32_t kEntrySize = 20;
constexpr size_t kMostWaitingConnections = 8;  // per listening socket; more are turned away

enum Link : uint8_t { kLinkNone = 0, kLinkConnected = 1, kLinkFailed = 254, kLinkLost = 255 };

struct WaitingConnection {
    int32_t socket;
    uint32_t address;
};

struct EntryState {
    int32_t socket = 0;
    uint8_t link = kLinkNone;
    uint8_t linkShown = kLinkNone;  // the last link value written into the bank
    size_t recordsWaiting = 0;
    std::deque<WaitingConnection> waiting;  // listening socket: not yet handed over
};

// Brings one entry up to date. A loss is shown only once the records received before it
// have been taken, so a last record (a refusal, a goodbye) is not lost with the link.
void publishEntry(uint8_t* entry, EntryState& state);

// Entries of a bank: which slot belongs to which socket.
class StatusRegister {
public:
    // A bank of `bankSize` bytes; every entry is freed.
    void reset(uint32_t bankSize);
    // The free slot now owned by `socket`, or -1 when the bank is full.
    int claim(int32_t socket);
    void release(int slot) { entries_[size_t(slot)] = EntryState{}; }
    EntryState& operator[](int slot) { return entries_[size_t(slot)]; }
    // Publishes the slot's entry into the bank's bytes (nothing when the bank of
    // `bankSize` bytes does not hold it, or the slot is free).
    void publish(uint8_t* bank, uint32_t bankSize, int slot);
    // Zeroes slot `slot`'s bytes, when the bank holds them.
    static void zero(uint8_t* bank, uint32_t bankSize, int slot);

private:
    std::vector<EntryState> entries_;
};

}  // namespace kestrova::sockets
