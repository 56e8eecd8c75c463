#include "runtime/host/image/source_lines.h"

#include <unwind.h>

#include <algorithm>
#include <vector>

namespace tarsk {
namespace {

struct LineEntry {
    uint32_t address;
    int32_t line;
    uint32_t file;
};

uintptr_t programStart = 0, programEnd = 0;
const LineEntry* lineTable = nullptr;
std::vector<LineEntry> sortedEntries;  // the table in address order, made at the first error
SourcePlace reported;


// The entry that covers `address`: the last mark at or before it. Code of the compiled
// units' own helpers has line 0, no place of its own.
SourcePlace placeOf(uintptr_t address) {
    if (!lineTable || !inProgramCode(address)) return {};
    std::vector<LineEntry>& entries = sortedEntries;
    if (entries.empty()) {
        // Units and sections follow one another in the table; marks at one address keep their order.
        for (const LineEntry* e = lineTable; e->address; ++e) entries.push_back(*e);
        std::stable_sort(entries.begin(), entries.end(), [](const LineEntry& a, const LineEntry& b) { return a.address < b.address; });
    }
    auto after = std::upper_bound(entries.begin(), entries.end(), address,
                                  [](uintptr_t a, const LineEntry& e) { return a < e.address; });
    if (after == entries.begin()) return {};
    const LineEntry& e = *(after - 1);
    if (e.line <= 0 || !e.file) return {};
    return {reinterpret_cast<const char*>(uintptr_t(e.file)), e.line};
}

struct Walk {
    SourcePlace found;
};

_Unwind_Reason_Code visitFrame(_Unwind_Context* context, void* argument) {
    auto* walk = static_cast<Walk*>(argument);
    int beforeInstruction = 0;
    uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    // A return address follows its call; step back into the call instruction.
    if (!beforeInstruction && ip) --ip;
    if (!inProgramCode(ip)) return _URC_NO_REASON;
    walk->found = placeOf(ip);
    return walk->found ? _URC_END_OF_STACK : _URC_NO_REASON;
}

}  // namespace

bool inProgramCode(uintptr_t address) { return address >= programStart && address < programEnd; }

std::string SourcePlace::prefix() const { return file ? std::string(file) + ":" + std::to_string(line) + ": " : ""; }

void setProgramLines(const void* base, size_t size, const void* table) {
    programStart = reinterpret_cast<uintptr_t>(base);
    programEnd = programStart + size;
    lineTable = static_cast<const LineEntry*>(table);
    sortedEntries.clear();
    reported = {};
}

SourcePlace currentPlace(uintptr_t faultAddress) {
    if (!lineTable) return {};
    if (SourcePlace place = placeOf(faultAddress)) return place;
    Walk walk;
    _Unwind_Backtrace(visitFrame, &walk);
    return walk.found;
}

void rememberErrorPlace(SourcePlace place) { reported = place; }

SourcePlace errorPlace() { return reported; }

}  // namespace tarsk
