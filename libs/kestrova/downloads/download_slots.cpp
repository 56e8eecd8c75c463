// The program's downloads: slots 1..99, each one transfer that connects, then hands its
// body over in chunks through the program's chunk bank with a paused/running handshake
// the program polls once per frame. Every function runs on the program thread.
#include <array>
#include <memory>

#include "program_memory.h"
#include "transfer.h"

using namespace kestrova;

namespace {

constexpr int32_t kSlots = 100;
constexpr int32_t kHandleBase = 0x4B560000;  // connection handles: base + slot

struct Slot {
    std::unique_ptr<Transfer> transfer;
    int32_t chunkBank = 0;
    bool started = false;
    bool paused = false;
    int32_t chunkSize = 0;
};

struct Slots {
    std::array<Slot, kSlots> slot;
    // Cancels every transfer first, so they end together.
    void endAll() {
        for (Slot& s : slot)
            if (s.transfer) s.transfer->cancel();
        for (Slot& s : slot) s = Slot{};
    }
    ~Slots() { endAll(); }
};

Slots& slots() {
    static Slots all;
    return all;
}

Slot* slotOf(int32_t index) { return index >= 1 && index < kSlots ? &slots().slot[size_t(index)] : nullptr; }

Transfer* transferOf(int32_t index) {
    Slot* s = slotOf(index);
    return s ? s->transfer.get() : nullptr;
}

// The text in the bank up to its first zero byte (or its end).
std::string bankText(const BankView& bank) {
    const auto* bytes = reinterpret_cast<const char*>(bank.data());
    return std::string(bytes, bytes ? strnlen(bytes, bank.size()) : 0);
}

}  // namespace

KV_EXPORT int32_t Download_Init_Thread() {
    initialiseTransfers();
    return 1;
}

// Starts fetching the address held in the bank into the slot (ending what the slot held);
// 1 when started, 0 for a bad slot or bank.
KV_EXPORT int32_t Download_Init_Dl(int32_t urlBank, int32_t index) {
    BankView bank(urlBank);
    Slot* s = slotOf(index);
    if (!s || !bank.holds(0, 1)) return 0;
    *s = Slot{};
    s->transfer = std::make_unique<Transfer>(bankText(bank));
    return 1;
}

// Above 0 once the download failed (the reason, see TransferError); 0 otherwise. After
// a transfer has started, a failure also ends it (Download_IsEnded), so this tells a
// cut-off body from a whole one.
KV_EXPORT int32_t Download_Check_Error(int32_t index) {
    Transfer* t = transferOf(index);
    return t ? int32_t(t->error()) : 0;
}

KV_EXPORT int32_t Download_Check_Success(int32_t index) {
    Transfer* t = transferOf(index);
    return t && t->connected() ? 1 : 0;
}

KV_EXPORT int32_t Download_Get_Handle(int32_t index) {
    Transfer* t = transferOf(index);
    return t && t->connected() ? kHandleBase + index : 0;
}

// Lets the body flow into the chunk bank; 1 when started.
KV_EXPORT int32_t Download_Start_Thread2(int32_t index, int32_t chunkBank) {
    Slot* s = slotOf(index);
    if (!s || !s->transfer || !BankView(chunkBank).holds(0, 1)) return 0;
    s->chunkBank = chunkBank;
    s->started = true;
    return 1;
}

// 1 while a chunk waits in the chunk bank for the program; a waiting piece of the body
// is put there first when the transfer is running.
KV_EXPORT int32_t Download_IsPaused(int32_t index) {
    Slot* s = slotOf(index);
    if (!s || !s->transfer || !s->started) return 0;
    if (s->paused) return 1;
    BankView chunk(s->chunkBank);
    if (!chunk.holds(0, 1) || s->transfer->waiting() == 0) return 0;
    s->chunkSize = int32_t(s->transfer->take(chunk.data(), chunk.size()));
    s->paused = true;
    return 1;
}

KV_EXPORT int32_t Download_GetChunkSize(int32_t index) {
    Slot* s = slotOf(index);
    return s && s->paused ? s->chunkSize : 0;
}

KV_EXPORT int32_t Download_UnPause(int32_t index) {
    Slot* s = slotOf(index);
    if (!s || !s->transfer) return 0;
    s->paused = false;
    s->chunkSize = 0;
    return 1;
}

// 1 once the transfer is over (whole, or failed: see Download_Check_Error) and every
// received byte has been handed over.
KV_EXPORT int32_t Download_IsEnded(int32_t index) {
    Slot* s = slotOf(index);
    if (!s || !s->transfer || !s->started || s->paused) return 0;
    return s->transfer->done() && s->transfer->waiting() == 0 ? 1 : 0;
}

// Ends the slot's transfer thread; what it received stays to be taken.
KV_EXPORT int32_t Download_Close_Loose_Thread(int32_t index) {
    Transfer* t = transferOf(index);
    if (!t) return 0;
    t->cancel();
    t->join();
    return 1;
}

KV_EXPORT int32_t Download_Reset_Index(int32_t index) {
    Slot* s = slotOf(index);
    if (!s) return 0;
    *s = Slot{};
    return 1;
}

// Ends every transfer (at once: their threads wake and leave) and frees the slots.
KV_EXPORT int32_t Download_End_Thread() {
    slots().endAll();
    return 1;
}

// 1 when no transfer thread is left running.
KV_EXPORT int32_t Download_No_Loose_Threads() {
    for (const Slot& s : slots().slot)
        if (s.transfer && !s.transfer->done()) return 0;
    return 1;
}
