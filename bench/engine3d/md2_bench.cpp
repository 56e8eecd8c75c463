// 200 MD2 models at once: UpdateWorld and RenderWorld of 200 copies of sydney.md2
// (assimp-testmodels) in a 20 x 10 grid, all looping their frames, against the same 200
// standing still (each frame then draws without writing a vertex). 640 x 480, full bright.
#include <benchmark/benchmark.h>

#include "bench/engine3d/scene_stage.h"
#include "runtime/graphics/gl/gl_api.h"
#include "runtime/language/strings.h"
#include "tarsk_commands.h"

using namespace tarsk;

namespace {

constexpr int kWidth = 640, kHeight = 480, kCount = 200;
constexpr const char* kModel = "/usr/share/assimp/models/MD2/sydney.md2";

void BM_Md2Models(benchmark::State& state) {
    SceneStage stage(kWidth, kHeight);
    int32_t first = _floadmd2(stringNew(kModel), 0);
    if (!first) {
        state.SkipWithError("sydney.md2 not found (assimp-testmodels)");
        return;
    }
    _fentityfx(first, 1);
    _fscaleentity(first, 0.02f, 0.02f, 0.02f, 0);
    for (int i = 0; i < kCount; ++i) {
        int32_t m = i == 0 ? first : _fcopyentity(first, 0);
        _fpositionentity(m, float(i % 20 - 10) * 1.0f + 0.5f, float(i / 20 - 5) * 1.1f, 14, 0);
        // Playing: each one a different part of the run of frames.
        if (state.range(0)) _fanimatemd2(m, 1, 0.37f, i % 40, 197, 0);
    }
    _fupdateworld(1);
    _frenderworld(1);  // uploads and programs
    for (auto _ : state) {
        _fupdateworld(1);
        _frenderworld(1);
        glFinish();
    }
    state.counters["triangles"] = double(_ftrisrendered());
}

}  // namespace

BENCHMARK(BM_Md2Models)->ArgName("animating")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
