// Where in the Basic source a runtime error happened: the loaded program's line table and
// the walk from the failing instruction to the innermost frame of program code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarsk {

struct SourcePlace {
    const char* file = nullptr;  // as the compiler was given it; null when unknown
    int line = 0;

    explicit operator bool() const { return file != nullptr; }
    // "file:line: " or "".
    std::string prefix() const;
};

// The code of the loaded program and its line table (null: none); forgets the place of
// the last error.
void setProgramLines(const void* base, size_t size, const void* table);

// Whether `address` lies in the loaded program.
bool inProgramCode(uintptr_t address);

// The statement running in the innermost program frame of the current stack; a fault
// passes the address of the instruction that failed.
SourcePlace currentPlace(uintptr_t faultAddress = 0);

// The place of the runtime error being reported, for the monitors.
void rememberErrorPlace(SourcePlace place);
SourcePlace errorPlace();

}  // namespace tarsk
