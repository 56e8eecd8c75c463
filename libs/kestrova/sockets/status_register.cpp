/*
 * Keeps which slot of the status bank belongs to which socket and writes each slot's EntryState
 * into its 20-byte entry. claim hands out the first free slot, publish writes an owned slot's
 * entry through publishEntry, and zero clears a slot's bytes.
 */
#include "sockets/status_register.h"

#include <cstring>

namespace kestrova::sockets {

namespace {

void putInt(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

void publishEntry(uint8_t* entry, EntryState& state) {
    putInt(entry, uint32_t(state.socket));
    // A waiting connection is handed over only after the program has reset byte 4, one per
    // publish.
    if (entry[4] == 0 && !state.waiting.empty()) {
        WaitingConnection next = state.waiting.front();
        state.waiting.pop_front();
        entry[4] = 1;
        putInt(entry + 8, uint32_t(next.socket));
        putInt(entry + 12, next.address);
    }
    bool holdLoss = state.link == kLinkLost && state.recordsWaiting > 0;
    // Byte 5 is written only when the link changed since it was last shown, so a 2 the program set
    // survives.
    if (state.link != state.linkShown && !holdLoss) {
        entry[5] = state.link;
        state.linkShown = state.link;
    }
    if (state.recordsWaiting > 0) entry[7] = 1;
    else if (entry[7] == 1) entry[7] = 0;
}

// A 50-byte bank gives 2 entries; the 10 leftover bytes hold none.
void StatusRegister::reset(uint32_t bankSize) { entries_.assign(bankSize / kEntrySize, EntryState{}); }

int StatusRegister::claim(int32_t socket) {
    for (size_t slot = 0; slot < entries_.size(); ++slot)
        if (entries_[slot].socket == 0) {
            entries_[slot] = EntryState{};
            entries_[slot].socket = socket;
            return int(slot);
        }
    return -1;
}

void StatusRegister::publish(uint8_t* bank, uint32_t bankSize, int slot) {
    if (slot < 0 || size_t(slot) >= entries_.size() || (size_t(slot) + 1) * kEntrySize > bankSize) return;
    if (entries_[size_t(slot)].socket != 0) publishEntry(bank + size_t(slot) * kEntrySize, entries_[size_t(slot)]);
}

void StatusRegister::zero(uint8_t* bank, uint32_t bankSize, int slot) {
    if (slot >= 0 && (size_t(slot) + 1) * kEntrySize <= bankSize) std::memset(bank + size_t(slot) * kEntrySize, 0, kEntrySize);
}

}  // namespace kestrova::sockets
