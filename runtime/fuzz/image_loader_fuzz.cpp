// Fuzzing the module image loader: any bytes must be refused or loaded, never read or
// written outside the image; a loaded image's unwind tables must survive the unwinder's
// own parsing of them and its line table a lookup of every place.
//
//   image_loader_fuzz [libFuzzer options] CORPUS_FOLDER   (seeds: any .tbm files)
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/host/image/module_image.h"
#include "runtime/host/image/source_lines.h"

extern "C" void __deregister_frame(void* begin);
extern "C" const void* _Unwind_Find_FDE(void* pc, void* bases);

namespace {

// Every name the image refers to is a runtime entry point somewhere below 2 GiB, so that
// inputs reach the checks after linking.
tarsk::SymbolTable runtimeNamesFor(std::span<const uint8_t> bytes) {
    tarsk::SymbolTable names;
    tarsk::ModuleImage image;
    if (!tarsk::parseImage(bytes, image)) return names;
    uint32_t address = 0x10000;
    for (const auto* table : {&image.relative, &image.absolute})
        for (const tarsk::ImageEntry& entry : *table) names.emplace(entry.name, address += 16);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    tarsk::LinkResult linked = tarsk::loadModuleImage(bytes, runtimeNamesFor(bytes));
    if (linked.status == tarsk::LinkStatus::Linked) {
        auto* base = static_cast<uint8_t*>(linked.base);
        tarsk::ModuleImage image;
        tarsk::parseImage(bytes, image);
        for (const tarsk::ImageEntry& entry : image.defined) {
            if (entry.name != tarsk::kUnwindTableSymbol) continue;
            // The unwinder sorts every FDE of the tables on the first search.
            struct { void *text, *data, *function; } bases;
            for (size_t at = 0; at < image.code.size(); at += 8) _Unwind_Find_FDE(base + at, &bases);
            __deregister_frame(base + entry.offset);
        }
        tarsk::setProgramLines(base, image.code.size(), linked.lineTable);
        for (size_t at = 0; at < image.code.size(); at += 4)
            (void)tarsk::currentPlace(uintptr_t(base + at)).prefix();
        tarsk::setProgramLines(nullptr, 0, nullptr);
    }
    if (linked.base) munmap(linked.base, linked.size);
    return 0;
}
