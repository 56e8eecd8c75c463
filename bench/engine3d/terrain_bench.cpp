// Terrains and maps, each against its own baseline in one run: a 1024 x 1024 terrain of
// rolling hills at detail 2,000 and 20,000 (time per frame and the triangles queued), and
// a map of the openarena-081-maps package drawn from 20 viewpoints with visibility and
// frustum culling against drawing all its faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "bench/engine3d/scene_stage.h"
#include "runtime/engine3d/entities/bsp.h"
#include "runtime/engine3d/entities/terrain.h"
#include "runtime/graphics/gl/gl_api.h"
#include "tarsk_commands.h"

using namespace tarsk;

namespace {

constexpr int kWidth = 640, kHeight = 480;

void BM_Terrain(benchmark::State& state) {
    SceneStage stage(kWidth, kHeight);
    Terrain* terrain = new Terrain(*currentWorld(), 1024);
    finishCreation(terrain, nullptr);
    for (int z = 0; z < 1024; ++z)
        for (int x = 0; x < 1024; ++x)
            terrain->modify(x, z, 0.5f + 0.25f * std::sin(float(x) * 0.02f) * std::cos(float(z) * 0.03f), false);
    terrain->setLocalScale({1, 200, 1});
    terrain->setDetail(int32_t(state.range(0)), false);
    stage.camera->setRange(1, 3000);
    stage.camera->setLocalPosition({512, 260, -100});
    stage.camera->setLocalRotation(math3d::eulerToQuat(math3d::radians(20), 0, 0));
    _frenderworld(1);  // the error tree and the driver mesh
    for (auto _ : state) {
        _frenderworld(1);
        glFinish();
    }
    state.counters["triangles"] = double(_ftrisrendered());
}

// The map unpacked from the package into a scratch folder once.
std::string mapFile() {
    static std::string file;
    if (file.empty()) {
        std::string folder = "/tmp/tarsk_bench_maps";
        std::string command = "mkdir -p " + folder + " && cd " + folder +
                              " && python3 -c \"import zipfile; zipfile.ZipFile('/usr/share/games/openarena/baseoa/"
                              "pak1-maps.pk3').extract('maps/oa_dm4.bsp', '.')\"";
        if (std::system(command.c_str()) == 0) file = folder + "/maps/oa_dm4.bsp";
    }
    return file;
}

void BM_Map(benchmark::State& state) {
    SceneStage stage(kWidth, kHeight);
    BSP* map = new BSP(*currentWorld());
    if (mapFile().empty() || !map->load(mapFile(), 0)) {
        state.SkipWithError("the map of openarena-081-maps is not installed");
        return;
    }
    finishCreation(map, nullptr);
    map->visibilityCulling = state.range(0) != 0;
    stage.camera->setRange(1, 20000);
    // 20 viewpoints on a circle around a player start, looking outwards.
    math3d::Vec3 start = BSP::fromMap({-64, 512, -296});
    int64_t triangles = 0, frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            float a = float(i) * 18;
            stage.camera->setLocalPosition(start + math3d::Vec3{std::sin(math3d::radians(a)), 0, std::cos(math3d::radians(a))} * 200);
            stage.camera->setLocalRotation(math3d::eulerToQuat(0, math3d::radians(a), 0));
            _frenderworld(1);
            triangles += _ftrisrendered();
        }
        glFinish();
        ++frames;
    }
    state.counters["triangles_per_view"] = double(triangles) / double(frames * 20);
}

}  // namespace

BENCHMARK(BM_Terrain)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Map)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
