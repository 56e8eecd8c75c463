// Fuzzing what a friend's bytes reach: the record cutter (any stream, fed in pieces, gives
// whole records within the limits or is refused) and the status register (any sequence of
// socket events and program writes keeps every write inside the status bank and every
// entry truthful about its socket and its waiting records).
//
//   socket_records_fuzz [libFuzzer options] CORPUS_FOLDER
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sockets/record_cutter.h"
#include "sockets/status_register.h"

using namespace kestrova::sockets;

namespace {

constexpr Link kLinks[] = {kLinkNone, kLinkConnected, kLinkFailed, kLinkLost};

void cutStream(const uint8_t* data, size_t size) {
    RecordCutter cutter;
    std::deque<Record> records;
    size_t piece = size ? 1 + data[0] % 37 : 1;
    for (size_t at = 0; at < size; at += piece) {
        if (cutter.feed(data + at, std::min(piece, size - at), records) == RecordCutter::Result::Refused) break;
        if (cutter.partialBytes() >= kLargestRecord) std::abort();
    }
    for (const Record& r : records)
        if (r.size() < kSmallestRecord || r.size() > kLargestRecord || announcedLength(r.data()) != r.size()) std::abort();
}

void driveRegister(const uint8_t* data, size_t size) {
    if (size < 2) return;
    uint32_t bankSize = (uint32_t(data[0]) << 8 | data[1]) % 600;
    std::vector<uint8_t> bank(bankSize);  // exactly the bank: a write past it is caught
    StatusRegister reg;
    reg.reset(bankSize);
    std::vector<int> slots;
    int32_t nextSocket = 1;
    for (size_t i = 2; i + 1 < size; i += 2) {
        uint8_t op = data[i] % 7, arg = data[i + 1];
        int slot = slots.empty() ? -1 : slots[arg % slots.size()];
        switch (op) {
        case 0: {
            int claimed = reg.claim(nextSocket++);
            if (claimed >= 0) slots.push_back(claimed);
            break;
        }
        case 1:
            if (slot >= 0) {
                StatusRegister::zero(bank.data(), bankSize, slot);
                reg.release(slot);
                slots.erase(std::find(slots.begin(), slots.end(), slot));
            }
            break;
        case 2:
            if (slot >= 0) reg[slot].link = kLinks[arg % 4];
            break;
        case 3:
            if (slot >= 0) reg[slot].recordsWaiting = arg % 3;
            break;
        case 4:
            if (slot >= 0 && reg[slot].waiting.size() < kMostWaitingConnections) reg[slot].waiting.push_back({arg, arg * 0x01010101u});
            break;
        case 5:
            if (bankSize) bank[(arg * 7u) % bankSize] = data[i] >> 3;  // the program writes a byte
            break;
        default:
            reg.publish(bank.data(), bankSize, int(arg) - 128);  // any slot, even none
            for (int s : slots) {
                if ((size_t(s) + 1) * kEntrySize > bankSize) std::abort();
                reg.publish(bank.data(), bankSize, s);
                const uint8_t* entry = bank.data() + size_t(s) * kEntrySize;
                int32_t socket;
                std::memcpy(&socket, entry, 4);
                if (socket != reg[s].socket) std::abort();
                if ((reg[s].recordsWaiting > 0) != (entry[7] == 1)) std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cutStream(data, size);
    driveRegister(data, size);
    return 0;
}
