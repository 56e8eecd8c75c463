// The bank command module. Bank handles, offsets and counts are checked always:
// they guard memory.
#include <cstring>
#include <set>

#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"
#include "runtime/host/registry.h"
#include "runtime/host/runtime_error.h"
#include "runtime/io/bank.h"
#include "runtime/io/stream.h"
#include "runtime/language/strings.h"

using tarsk::Bank;
using tarsk::runtimeError;

namespace {

// Holds every bank made by _fcreatebank that is not yet freed. A handle is used only when its
// pointer is in this set, so a freed or unknown handle is refused rather than dereferenced.
std::set<Bank*>& banks() {
    static std::set<Bank*> set;
    return set;
}

// Raises "tbBank does not exist" for handle 0 or for a pointer not in the set.
Bank* existingBank(int32_t handle) {
    Bank* bank = tarsk::fromHandle<Bank>(handle);
    if (!handle || banks().count(bank) == 0) runtimeError("tbBank does not exist");
    return bank;
}

// The bank's bytes offset .. offset + count - 1, which must lie inside it.
uint8_t* bankRange(Bank* bank, int32_t offset, int32_t count) {
    // Adding in 64 bits keeps offset + count from overflowing. For a bank of size 10, offset 6
    // with count 4 reaches 10 and is allowed (last byte 9), but offset 8 with count 4 reaches 12
    // and is refused.
    if (offset < 0 || count < 0 || int64_t(offset) + count > int64_t(bank->size)) runtimeError("Offset out of range");
    return bank->bytes() + offset;
}

// Size 0 is allowed; only negative sizes raise.
int32_t checkedSize(int32_t size) {
    if (size < 0) runtimeError("Illegal bank size");
    return size;
}

// The range check covers sizeof(T) bytes, so on a 10-byte bank PeekInt accepts offsets 0..6.
// memcpy reads values at any alignment.
template <class T>
T peek(int32_t handle, int32_t offset) {
    T value;
    std::memcpy(&value, bankRange(existingBank(handle), offset, sizeof(T)), sizeof(T));
    return value;
}

// Same range rule as peek, checked before any byte is written.
template <class T>
void poke(int32_t handle, int32_t offset, T value) {
    std::memcpy(bankRange(existingBank(handle), offset, sizeof(T)), &value, sizeof(T));
}

}  // namespace

extern "C" {

// The bank is registered before its handle is returned, so existingBank accepts it from then on.
int32_t _fcreatebank(int32_t size) {
    Bank* bank = tarsk::bankNew(checkedSize(size));
    if (!bank) runtimeError("Out of memory");
    banks().insert(bank);
    return tarsk::handleOf(bank);
}

// An unregistered handle does nothing: erase returns 0 and bankFree is skipped, so freeing twice
// frees once.
void _ffreebank(int32_t handle) {
    Bank* bank = tarsk::fromHandle<Bank>(handle);
    if (banks().erase(bank)) tarsk::bankFree(bank);
}

int32_t _fbanksize(int32_t handle) { return int32_t(existingBank(handle)->size); }

// The size is checked before bankResize is called; a failed resize raises "Out of memory".
void _fresizebank(int32_t handle, int32_t size) {
    Bank* bank = existingBank(handle);
    if (!tarsk::bankResize(bank, checkedSize(size))) runtimeError("Out of memory");
}

// Both ranges are checked before anything moves. memmove allows source and destination to overlap
// within one bank.
void _fcopybank(int32_t source, int32_t sourceOffset, int32_t dest, int32_t destOffset, int32_t count) {
    uint8_t* from = bankRange(existingBank(source), sourceOffset, count);
    uint8_t* to = bankRange(existingBank(dest), destOffset, count);
    // An empty bank has no storage: nothing to move.
    if (count > 0) std::memmove(to, from, size_t(count));
}

int32_t _fpeekbyte(int32_t bank, int32_t offset) { return peek<uint8_t>(bank, offset); }
int32_t _fpeekshort(int32_t bank, int32_t offset) { return peek<uint16_t>(bank, offset); }
int32_t _fpeekint(int32_t bank, int32_t offset) { return peek<int32_t>(bank, offset); }
float _fpeekfloat(int32_t bank, int32_t offset) { return peek<float>(bank, offset); }
// Conversion to the narrow type keeps the low bits: PokeByte with 300 stores 44.
void _fpokebyte(int32_t bank, int32_t offset, int32_t value) { poke<uint8_t>(bank, offset, uint8_t(value)); }
void _fpokeshort(int32_t bank, int32_t offset, int32_t value) { poke<uint16_t>(bank, offset, uint16_t(value)); }
void _fpokeint(int32_t bank, int32_t offset, int32_t value) { poke<int32_t>(bank, offset, value); }
void _fpokefloat(int32_t bank, int32_t offset, float value) { poke<float>(bank, offset, value); }

// The range is checked first, so the stream can fill at most count bytes of the bank. The result
// is what the stream delivered.
int32_t _freadbytes(int32_t bank, int32_t stream, int32_t offset, int32_t count) {
    uint8_t* bytes = bankRange(existingBank(bank), offset, count);
    return tarsk::liveStream(stream)->read(bytes, count);
}

int32_t _fwritebytes(int32_t bank, int32_t stream, int32_t offset, int32_t count) {
    uint8_t* bytes = bankRange(existingBank(bank), offset, count);
    return tarsk::liveStream(stream)->write(bytes, count);
}

// Bank handle 0 passes a null pointer with size 0, while a nonzero handle must name a live bank.
// With no current host the call gives 0.
int32_t _fcalldll(tbString* library, tbString* function, int32_t inBank, int32_t outBank) {
    std::string libraryName = tarsk::stringTake(library);
    std::string functionName = tarsk::stringTake(function);
    Bank* in = inBank ? existingBank(inBank) : nullptr;
    Bank* out = outBank ? existingBank(outBank) : nullptr;
    tarsk::gxHost* host = tarsk::currentHost();
    if (!host) return 0;
    return host->callLibraryFunction(libraryName, functionName, in ? in->bytes() : nullptr,
                                     in ? int32_t(in->size) : 0, out ? out->bytes() : nullptr,
                                     out ? int32_t(out->size) : 0);
}

}  // extern "C"

namespace tarsk {

// Each signature mirrors its function: a leading % marks an int32_t result, # a float result, and
// no mark no result. Parameters carry % for int32_t, # for float and $ for strings, and "=0" gives
// a default.
void bank_link(Registrar add) {
    add("%CreateBank%size=0", reinterpret_cast<const void*>(_fcreatebank));
    add("FreeBank%bank", reinterpret_cast<const void*>(_ffreebank));
    add("%BankSize%bank", reinterpret_cast<const void*>(_fbanksize));
    add("ResizeBank%bank%size", reinterpret_cast<const void*>(_fresizebank));
    add("CopyBank%src_bank%src_offset%dest_bank%dest_offset%count", reinterpret_cast<const void*>(_fcopybank));
    add("%PeekByte%bank%offset", reinterpret_cast<const void*>(_fpeekbyte));
    add("%PeekShort%bank%offset", reinterpret_cast<const void*>(_fpeekshort));
    add("%PeekInt%bank%offset", reinterpret_cast<const void*>(_fpeekint));
    add("#PeekFloat%bank%offset", reinterpret_cast<const void*>(_fpeekfloat));
    add("PokeByte%bank%offset%value", reinterpret_cast<const void*>(_fpokebyte));
    add("PokeShort%bank%offset%value", reinterpret_cast<const void*>(_fpokeshort));
    add("PokeInt%bank%offset%value", reinterpret_cast<const void*>(_fpokeint));
    add("PokeFloat%bank%offset#value", reinterpret_cast<const void*>(_fpokefloat));
    add("%ReadBytes%bank%file%offset%count", reinterpret_cast<const void*>(_freadbytes));
    add("%WriteBytes%bank%file%offset%count", reinterpret_cast<const void*>(_fwritebytes));
    add("%CallDLL$dll_name$func_name%in_bank=0%out_bank=0", reinterpret_cast<const void*>(_fcalldll));
}

bool bank_create() { return true; }

// Frees every bank still registered. Erasing before bankFree keeps the set from ever holding a
// freed pointer.
void bank_destroy() {
    auto& set = banks();
    while (!set.empty()) {
        Bank* bank = *set.begin();
        set.erase(set.begin());
        bankFree(bank);
    }
}

}  // namespace tarsk
