// Sprites against meshes: RenderWorld of 2,000 camera-facing sprites against 2,000 quad
// meshes (one surface of 4 vertices and 2 triangles each, its own driver mesh) at the same
// places, full bright, on the same 640 x 480 target, opaque and additive-blended. The
// sprites write their four vertices every frame; the quads upload once.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine3d/scene_stage.h"
#include "runtime/engine3d/entities/sprite.h"
#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/graphics/gl/gl_api.h"
#include "tarsk_commands.h"

using namespace tarsk;

namespace {

constexpr int kWidth = 640, kHeight = 480, kCount = 2000;

math3d::Vec3 place(int i) { return {float(i % 50 - 25) * 0.4f, float(i / 50 - 20) * 0.3f, 20}; }

void prepareModel(Model& model, int i, bool blended) {
    model.brush.setFX(1);
    if (blended) model.brush.setBlend(3);
    model.brushChanged = true;
    finishCreation(&model, nullptr);
    model.setLocalPosition(place(i));
}

void renderFrames(benchmark::State& state, SceneStage& stage) {
    _frenderworld(1);  // uploads and programs
    int64_t triangles = 0;
    for (auto _ : state) {
        _frenderworld(1);
        glFinish();
        triangles = _ftrisrendered();
    }
    state.counters["triangles"] = double(triangles);
}

void BM_Sprites(benchmark::State& state) {
    SceneStage stage(kWidth, kHeight);
    for (int i = 0; i < kCount; ++i) {
        Sprite* sprite = new Sprite(*currentWorld());
        sprite->scaleX = sprite->scaleY = 0.15f;
        prepareModel(*sprite, i, state.range(0) != 0);
    }
    renderFrames(state, stage);
}

void BM_QuadMeshes(benchmark::State& state) {
    SceneStage stage(kWidth, kHeight);
    for (int i = 0; i < kCount; ++i) {
        Mesh* quad = new Mesh(*currentWorld());
        MeshSurface* s = quad->geometry().createSurface(Brush());
        s->addVertex({-0.15f, 0.15f, 0}, 0, 0);
        s->addVertex({0.15f, 0.15f, 0}, 1, 0);
        s->addVertex({0.15f, -0.15f, 0}, 1, 1);
        s->addVertex({-0.15f, -0.15f, 0}, 0, 1);
        s->addTriangle(0, 1, 2);
        s->addTriangle(0, 2, 3);
        prepareModel(*quad, i, state.range(0) != 0);
    }
    renderFrames(state, stage);
}

}  // namespace

BENCHMARK(BM_Sprites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_QuadMeshes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
