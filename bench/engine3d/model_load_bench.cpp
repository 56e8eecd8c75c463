// LoadMesh of the largest real model at hand (Testwuson.X of Debian's assimp-testmodels,
// 838 KB of .x text with animation), against only reading the same file's bytes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/language/strings.h"
#include "tarsk_commands.h"

namespace tarsk {
bool tarsk3d_create();
void tarsk3d_destroy();
}  // namespace tarsk

namespace {

constexpr const char* kModel = "/usr/share/assimp/models/X/Testwuson.X";

void ReadFileBytes(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(kModel, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(ReadFileBytes)->Unit(benchmark::kMillisecond);

void LoadMeshOfTheModel(benchmark::State& state) {
    tarsk::tarsk3d_create();
    for (auto _ : state) {
        int32_t mesh = _floadmesh(tarsk::stringNew(kModel), 0);
        if (!mesh) state.SkipWithError("the model did not load");
        _ffreeentity(mesh);
    }
    tarsk::tarsk3d_destroy();
}
BENCHMARK(LoadMeshOfTheModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
