// The user-library module: binds the functions a program declares from outside libraries.
#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host/libraries/library_lookup.h"
#include "runtime/host/registry.h"
#include "runtime/host/runtime_error.h"
#include "runtime/language/call_trampolines.h"
#include "tarsk_abi.h"

namespace tarsk {
namespace {

std::vector<void*> loadedLibraries;

[[noreturn]] void libraryStub() { runtimeError("User lib not found"); }
[[noreturn]] void functionStub() { runtimeError("User lib function not found"); }

// The first missing libraries get stubs of their own, whose error also names the library
// and where it was looked for; any further ones share the plain stub.
constexpr size_t kNamedStubs = 32;
std::vector<std::string> missingLibraries;

template <size_t N>
[[noreturn]] void namedLibraryStub() {
    runtimeError(("User lib not found: " + missingLibraries[N]).c_str());
}

template <size_t... N>
constexpr std::array<void (*)(), sizeof...(N)> namedStubTable(std::index_sequence<N...>) {
    return {&namedLibraryStub<N>...};
}
constexpr auto kNamedLibraryStubs = namedStubTable(std::make_index_sequence<kNamedStubs>());

void* stubForMissing(const std::string& name, const std::string& why) {
    if (missingLibraries.size() >= kNamedStubs) return reinterpret_cast<void*>(&libraryStub);
    missingLibraries.push_back(name + " (" + why + ")");
    return reinterpret_cast<void*>(kNamedLibraryStubs[missingLibraries.size() - 1]);
}

// A slot and the function it is to hold.
struct Binding {
    uint32_t* slot;
    void* target;
};

// Reads one library group at `cursor` (just after its library name) up to and past the
// closing empty name, appending a binding per function entry.
const char* bindGroup(const char* cursor, void* library, void* missingStub, std::vector<Binding>& bindings) {
    while (*cursor) {
        const char* name = cursor;
        cursor += std::strlen(name) + 1;
        uint32_t slot;
        std::memcpy(&slot, cursor, sizeof slot);
        cursor += sizeof slot;
        void* target = missingStub;
        if (library) {
            void* function = dlsym(library, name);
            target = function ? function : reinterpret_cast<void*>(&functionStub);
        }
        bindings.push_back({reinterpret_cast<uint32_t*>(uintptr_t(slot)), target});
    }
    return cursor + 1;
}

}  // namespace
}  // namespace tarsk

using namespace tarsk;

extern "C" void __tbLoadLibs(const char* block) {
    std::vector<Binding> bindings;
    while (*block) {
        std::string name = block;
        block += name.size() + 1;
        std::string why;
        void* library = openLibrary(name, &why);
        if (library) loadedLibraries.push_back(library);
        block = bindGroup(block, library, library ? nullptr : stubForMissing(name, why), bindings);
    }
    std::vector<void*> targets;
    for (const Binding& binding : bindings) targets.push_back(binding.target);
    std::vector<uint32_t> addresses = lowCallAddresses(targets);
    if (addresses.size() != bindings.size()) runtimeError("Out of memory");
    for (size_t i = 0; i < bindings.size(); ++i) *bindings[i].slot = addresses[i];
}

namespace tarsk {

void userlibs_link(Registrar add) {
    add("_tbLoadLibs", reinterpret_cast<const void*>(__tbLoadLibs));
    add("_tbStrToCStr", reinterpret_cast<const void*>(__tbStrToCStr));
    add("_tbCStrToStr", reinterpret_cast<const void*>(__tbCStrToStr));
}

bool userlibs_create() { return true; }

void userlibs_destroy() {
    while (!loadedLibraries.empty()) {
        dlclose(loadedLibraries.back());
        loadedLibraries.pop_back();
    }
    missingLibraries.clear();
    releaseTrampolines();
}

}  // namespace tarsk
