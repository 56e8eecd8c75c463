// Line starts of a text file read in chunks. A line begins at its first byte, so an empty
// file has no line, a last line without a line break still counts, and a final break adds
// no empty line. CR, LF and CR LF each end a line, also when CR and LF fall into
// different chunks.
#include "program_memory.h"

using namespace kestrova;

namespace {

// The scanner's state between chunks (int32 at offset 0 of the carry bank; a zeroed bank
// is the start of a file).
enum Carry : int32_t { kLineStartDue = 0, kInsideLine = 1, kAfterCarriageReturn = 2 };

}  // namespace

// Scans `length` bytes of the chunk bank, the file bytes from `position` on, and writes the
// file offset of every line starting in them to the offsets bank (int32 each, which must
// hold 4 bytes per chunk byte); the number of offsets written, or -1 for a bad argument.
KV_EXPORT int32_t Text_Scan(int32_t chunk, int32_t length, int32_t carry, int32_t offsets, int32_t position) {
    BankView bytes(chunk), state(carry), starts(offsets);
    if (length < 0 || position < 0 || !bytes.holds(0, length) || !state.holds(0, 4) ||
        !starts.holds(0, int64_t(length) * 4) || int64_t(position) + length > INT32_MAX)
        return -1;
    int32_t now = state.readInt(0);
    if (now != kInsideLine && now != kAfterCarriageReturn) now = kLineStartDue;
    int32_t found = 0;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t byte = bytes.data()[i];
        if (byte == '\n' && now == kAfterCarriageReturn) {
            now = kLineStartDue;
            continue;
        }
        if (now != kInsideLine) starts.writeInt(uint32_t(found++) * 4, position + i);
        now = byte == '\r' ? kAfterCarriageReturn : byte == '\n' ? kLineStartDue : kInsideLine;
    }
    state.writeInt(0, now);
    return found;
}
