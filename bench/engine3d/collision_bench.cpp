// UpdateWorld with 500 spheres sliding into a bumpy floor mesh of about 1,000 or
// 100,000 triangles, against the same update with collisions switched off (no rules).
// The 100,000-triangle floor comes twice: over the same 100 × 100 area (each sphere
// touches 100 times as many triangles) and over a 1,000 × 1,000 area with the small
// floor's triangle size (the spheres stay in the middle 100 × 100): there the cost
// should barely follow the triangle count, since the tree gives each sweep only
// nearby triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "runtime/engine3d/render/scene_context.h"
#include "runtime/engine3d/world/update_world.h"
#include "runtime/engine3d/world/world.h"
#include "tarsk_commands.h"

namespace tarsk {
bool tarsk3d_create();
void tarsk3d_destroy();
}  // namespace tarsk

namespace {

constexpr int kSpheres = 500;

float heightAt(float x, float z) { return 0.5f * std::sin(x * 0.3f) * std::cos(z * 0.2f); }

// cells × cells quads of two triangles each, facing up, size × size around the origin.
int32_t floorMesh(int cells, float size) {
    int32_t mesh = _fcreatemesh(0), surface = _fcreatesurface(mesh, 0);
    float step = size / float(cells);
    for (int row = 0; row <= cells; ++row)
        for (int column = 0; column <= cells; ++column) {
            float x = float(column) * step - size / 2, z = float(row) * step - size / 2;
            _faddvertex(surface, x, heightAt(x, z), z, 0, 0, 1);
        }
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column) {
            int32_t v = row * (cells + 1) + column, above = v + cells + 1;
            _faddtriangle(surface, v, above, above + 1);
            _faddtriangle(surface, v, above + 1, v + 1);
        }
    _fentitytype(mesh, 2, 0);
    return mesh;
}

void BM_UpdateWorldSpheresOnFloor(benchmark::State& state) {
    tarsk::tarsk3d_create();
    int cells = int(state.range(0));
    floorMesh(cells, float(state.range(1)));
    if (state.range(2)) _fcollisions(1, 2, 2, 2);
    std::vector<int32_t> spheres;
    std::vector<std::pair<float, float>> places;
    for (int i = 0; i < kSpheres; ++i) {
        float x = float(i % 25) * 3.8f - 46, z = float(i / 25) * 4.7f - 45;
        int32_t e = _fcreatepivot(0);
        _fentitytype(e, 1, 0);
        spheres.push_back(e);
        places.emplace_back(x, z);
    }
    tarsk::World& world = *tarsk::currentWorld();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kSpheres; ++i) {
            auto [x, z] = places[std::size_t(i)];
            _fpositionentity(spheres[std::size_t(i)], x, heightAt(x, z) + 1.5f, z, 1);
            _fresetentity(spheres[std::size_t(i)]);
            // Down through the floor and sideways: a contact, then a slide.
            _fpositionentity(spheres[std::size_t(i)], x + 0.4f, heightAt(x, z) - 1, z + 0.3f, 1);
        }
        state.ResumeTiming();
        tarsk::updateWorld(world, 1);
    }
    state.counters["triangles"] = double(2 * cells * cells);
    // Leaf triangles the trees handed to the last update's sweeps.
    state.counters["examined"] = double(tarsk::stats3D()[0]);
    tarsk::tarsk3d_destroy();
}
// {cells, size, collisions on}: 22² · 2 = 968 and 224² · 2 = 100,352 triangles.
BENCHMARK(BM_UpdateWorldSpheresOnFloor)
    ->ArgNames({"cells", "size", "collide"})
    ->Args({22, 100, 0})
    ->Args({22, 100, 1})
    ->Args({224, 100, 1})
    ->Args({224, 1000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
