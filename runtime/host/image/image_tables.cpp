// Checks of a loaded image's unwind and line tables (the formats of .eh_frame and the
// compiler's line marks), before the unwinder or a runtime error reads them.
#include "runtime/host/image/image_tables.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace tarsk {
namespace {

// Pointer encodings: the low nibble is the value format and bits 0x70 its application; 0x08 marks
// the signed formats, which readFde sign-extends.
constexpr uint8_t kPointerPcRelative = 0x10;
constexpr uint8_t kPointerUdata4 = 0x03;
constexpr uint8_t kPointerSdata4 = 0x0b;
// Every CIE must name column 16 as its return address, or readCie refuses it.
constexpr uint64_t kReturnAddressColumn = 16;
constexpr uint64_t kLastRegister = 16;  // the unwinder keeps x86-64 registers 0..16

// A bounds-checked cursor over [at, end).
struct Cursor {
    const uint8_t* at;
    const uint8_t* end;
    // After the first failed read ok stays false and every later read gives 0 without moving, so
    // callers check ok once after a run of reads.
    bool ok = true;

    bool has(size_t bytes) const { return ok && size_t(end - at) >= bytes; }
    uint32_t u32() {
        if (!has(4)) return ok = false, 0;
        uint32_t value;
        std::memcpy(&value, at, 4);
        at += 4;
        return value;
    }
    uint8_t byte() {
        if (!has(1)) return ok = false, 0;
        return *at++;
    }
    void skip(uint64_t bytes) {
        // Comparing against the remaining length keeps a huge count from overflowing the pointer;
        // on failure the cursor does not move.
        if (ok && bytes <= uint64_t(end - at)) at += bytes;
        else ok = false;
    }
    // LEB128 holds 7 bits per byte, low first, while the top bit says more follow: E5 8E 26 gives
    // 101 + 14·128 + 38·16384 = 624485. More than ten bytes fails.
    uint64_t uleb() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = byte();
            value |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return value;
        }
        return ok = false, 0;
    }
    int64_t sleb() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = byte();
            value |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                // Bit 6 of the last byte is the sign: a lone 0x7f gives -1. The shift guard avoids
                // shifting by 64.
                if (shift + 7 < 64 && (b & 0x40)) value |= ~uint64_t(0) << (shift + 7);
                return int64_t(value);
            }
        }
        return ok = false, 0;
    }
    void reg() {
        if (uleb() > kLastRegister) ok = false;
    }
};

// Walks call frame instructions; `depth` is the count of remembered states.
bool instructionsSound(Cursor c, int& depth) {
    while (c.ok && c.at < c.end) {
        uint8_t op = c.byte();
        switch (op & 0xc0) {
            case 0x40: continue;  // advance_loc
            case 0x80:            // offset
                if ((op & 0x3f) > kLastRegister) return false;
                c.uleb();
                continue;
            case 0xc0:  // restore
                if ((op & 0x3f) > kLastRegister) return false;
                continue;
        }
        switch (op) {
            case 0x00: break;                  // nop
            case 0x01: c.skip(4); break;       // set_loc (4-byte pointers)
            case 0x02: c.skip(1); break;       // advance_loc1
            case 0x03: c.skip(2); break;       // advance_loc2
            case 0x04: c.skip(4); break;       // advance_loc4
            case 0x05: c.reg(); c.uleb(); break;  // offset_extended
            case 0x06: case 0x07: case 0x08: case 0x0d: c.reg(); break;  // restore_extended, undefined, same_value, def_cfa_register
            case 0x09: c.reg(); c.reg(); break;   // register
            case 0x0a: ++depth; break;            // remember_state
            case 0x0b:                            // restore_state
                if (--depth < 0) return false;
                break;
            case 0x0c: case 0x14: case 0x2f: c.reg(); c.uleb(); break;  // def_cfa, val_offset, GNU_negative_offset_extended
            case 0x0e: case 0x2e: c.uleb(); break;                      // def_cfa_offset, GNU_args_size
            case 0x11: case 0x12: case 0x15: c.reg(); c.sleb(); break;  // offset_extended_sf, def_cfa_sf, val_offset_sf
            case 0x13: c.sleb(); break;                                 // def_cfa_offset_sf
            // Rejecting expression ops keeps the unwinder from evaluating them.
            default: return false;  // expressions and unknown instructions
        }
    }
    return c.ok;
}

struct Cie {
    uint8_t pointerEncoding = 0;
    bool augmented = false;  // 'z': FDEs carry augmentation data
    int depth = 0;                // states remembered by the initial instructions
};

// Version 1 stores the return column in one byte, version 3 as a ULEB.
bool readCie(Cursor c, Cie& cie) {
    uint8_t version = c.byte();
    if (version != 1 && version != 3) return false;
    const uint8_t* text = c.at;
    while (c.has(1) && *c.at) ++c.at;
    std::string_view augmentation(reinterpret_cast<const char*>(text), size_t(c.at - text));
    // Consumes the terminating NUL; a string running to the record's end fails here.
    c.byte();
    c.uleb();  // code alignment
    c.sleb();  // data alignment
    if ((version == 1 ? c.byte() : c.uleb()) != kReturnAddressColumn) return false;
    // Without 'z' and 'R', code addresses would be 8-byte absolute ones, which an image cannot hold.
    if (augmentation.empty() || augmentation[0] != 'z') return false;
    cie.augmented = true;
    uint64_t length = c.uleb();
    // The augmentation data gets its own cursor bounded by its declared length, while c skips past
    // it to the initial instructions.
    Cursor data{c.at, c.at, c.ok};
    c.skip(length);
    data.end = c.at;
    bool encoded = false;
    // 'R' reads the pointer encoding from the data; 'S' needs no data; any other letter is
    // refused.
    for (char letter : augmentation.substr(1)) {
        if (letter == 'R') {
            cie.pointerEncoding = data.byte();
            encoded = true;
        } else if (letter != 'S') {
            return false;  // personality routines and language data are not for images
        }
    }
    // Only 4-byte formats, absolute or pc-relative, pass, matching the u32 reads in readFde.
    uint8_t format = cie.pointerEncoding & 0x0f, application = cie.pointerEncoding & 0x70;
    if (!data.ok || !encoded || (format != kPointerUdata4 && format != kPointerSdata4) ||
        (application != 0 && application != kPointerPcRelative))
        return false;
    return c.ok && instructionsSound(c, cie.depth);
}

// A pc-relative begin adds the field's own address: sdata4 0xFFFFF000 in a field at 0x40001000
// gives 0x40000000. The range is always read unsigned.
bool readFde(Cursor c, const Cie& cie, const uint8_t* code, size_t codeSize) {
    const uint8_t* field = c.at;
    uint32_t raw = c.u32();
    int64_t begin = cie.pointerEncoding & 0x08 ? int64_t(int32_t(raw)) : int64_t(raw);
    if (cie.pointerEncoding & kPointerPcRelative) begin += int64_t(reinterpret_cast<uintptr_t>(field));
    uint32_t range = c.u32();
    auto start = int64_t(reinterpret_cast<uintptr_t>(code));
    // 64-bit sums keep begin plus range from wrapping, so the whole range must lie in the code.
    if (!c.ok || begin < start || begin + int64_t(range) > start + int64_t(codeSize)) return false;
    if (cie.augmented) c.skip(c.uleb());
    // Each FDE starts from its CIE's remembered count, so no FDE affects another.
    int depth = cie.depth;
    return c.ok && instructionsSound(c, depth);
}

}  // namespace

bool unwindTablesSound(const uint8_t* code, size_t codeSize, size_t offset) {
    if (offset >= codeSize) return false;
    Cursor table{code + offset, code + codeSize};
    // CIEs are keyed by their length field, since an FDE's id counts back from its own id field to
    // that point; only CIEs seen earlier can be found.
    std::unordered_map<const uint8_t*, Cie> cies;
    for (;;) {
        const uint8_t* record = table.at;
        uint32_t length = table.u32();
        if (!table.ok) return false;
        if (length == 0) return true;
        // 0xffffffff would announce a 64-bit length, and fewer than 4 bytes cannot hold the id.
        if (length == 0xffffffffu || length < 4 || !table.has(length)) return false;
        Cursor body{table.at, table.at + length};
        table.skip(length);
        const uint8_t* idField = body.at;
        uint32_t id = body.u32();
        if (id == 0) {
            Cie cie;
            if (!readCie(body, cie)) return false;
            cies[record] = cie;
            continue;
        }
        // Keeps the backward distance from reaching before the code: an id field at code+0x120
        // holding 0x100 names the CIE at code+0x20.
        if (id > uintptr_t(idField - code)) return false;
        auto cie = cies.find(idField - id);  // an FDE names its CIE by the distance back
        if (cie == cies.end()) return false;
        if (!readFde(body, cie->second, code, codeSize)) return false;
    }
}

// Entries are three 32-bit words: code address, line and file-name address; a zero address ends
// the table.
bool lineTableSound(const uint8_t* code, size_t codeSize, size_t offset) {
    if (offset >= codeSize) return false;
    auto start = uintptr_t(code);
    auto inside = [&](uint32_t address) { return address >= start && address - start < codeSize; };
    for (Cursor table{code + offset, code + codeSize};;) {
        uint32_t address = table.u32();
        table.u32();  // the line
        uint32_t file = table.u32();
        if (!table.ok) return false;
        if (!address) return true;
        if (!inside(address)) return false;
        // A zero file is allowed; any other must start inside the code with a NUL before the code
        // ends.
        if (file && (!inside(file) || !std::memchr(code + (file - start), 0, codeSize - (file - start)))) return false;
    }
}

}  // namespace tarsk
