// Linking a large module image against a plain copy of it, and an idle message pump.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstring>

#include "runtime/host/gx_host.h"
#include "runtime/host/image/module_image.h"

using namespace tarsk;

namespace {

constexpr int kRelocations = 100000;
constexpr int kNames = 2000;
// Each relocation gets its own 8-byte slot at offset i * 8, so all 100,000 fall inside the
// 800,000-byte code.
constexpr int kCodeSize = kRelocations * 8;

// Holds the serialized image and the runtime table that loadModuleImage resolves names against.
struct SyntheticImage {
    std::vector<uint8_t> bytes;
    SymbolTable runtime;
};

// Half of the relocations name runtime commands, half the module's own symbols.
const SyntheticImage& syntheticImage() {
    // The static is built once, on first use, and shared by both benchmarks, so building and
    // serializing are never timed.
    static SyntheticImage built = [] {
        SyntheticImage s;
        ModuleImage image;
        image.code.assign(kCodeSize, 0x90);
        for (int i = 0; i < kNames; ++i) {
            // Module symbols sit 16 bytes apart (offsets 0 to 31,984). Runtime commands sit 32
            // apart from 0x400000.
            image.defined.push_back({"_fmodule_function_" + std::to_string(i), i * 16});
            s.runtime["_fruntime_command_" + std::to_string(i)] = uint32_t(0x400000 + i * 32);
        }
        for (int i = 0; i < kRelocations; ++i) {
            // Odd i names a runtime command and even i a module function, chosen by i % kNames.
            // For example, i = 2003 gives "_fruntime_command_3". Because i % 4 splits the lists
            // two and two, each list gets both kinds.
            std::string name = (i % 2 ? "_fruntime_command_" : "_fmodule_function_") + std::to_string(i % kNames);
            (i % 4 < 2 ? image.relative : image.absolute).push_back({name, i * 8});
        }
        s.bytes = serializeImage(image);
        return s;
    }();
    return built;
}

void BM_LinkImage100kRelocations(benchmark::State& state) {
    const SyntheticImage& s = syntheticImage();
    for (auto _ : state) {
        // Unmapping happens with timing paused, so only loading and linking are measured.
        LinkResult r = loadModuleImage(s.bytes, s.runtime);
        benchmark::DoNotOptimize(r.base);
        state.PauseTiming();
        munmap(r.base, r.size);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LinkImage100kRelocations)->Unit(benchmark::kMillisecond);

void BM_CopyImageBaseline(benchmark::State& state) {
    const SyntheticImage& s = syntheticImage();
    for (auto _ : state) {
        // Same size and protection each round. MAP_32BIT asks Linux for an address in the low 2
        // GB.
        void* memory = mmap(nullptr, kCodeSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        std::memcpy(memory, s.bytes.data() + 4, kCodeSize);
        benchmark::DoNotOptimize(memory);
        state.PauseTiming();
        munmap(memory, kCodeSize);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyImageBaseline)->Unit(benchmark::kMillisecond);

void BM_PumpEventsIdle(benchmark::State& state) {
    gxHost* host = gxHost::create(nullptr, "", nullptr);
    // Nothing in the loop posts events, so this times the pump's cost when there is no work.
    for (auto _ : state) benchmark::DoNotOptimize(host->pumpEvents());
    delete host;
}
BENCHMARK(BM_PumpEventsIdle);

}  // namespace

BENCHMARK_MAIN();
