// Building a 100,352-triangle grid mesh vertex by vertex through the surface commands
// (with and without uploading it into a driver mesh), against filling plain vectors with
// the same vertices and triangles.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/graphics/display/display_modes.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"
#include "tarsk_commands.h"

namespace tarsk {
// BuildThroughCommands calls tarsk3d_create only after the display exists, and tarsk3d_destroy
// before the display and host are deleted.
bool tarsk3d_create();
void tarsk3d_destroy();
}  // namespace tarsk

namespace {

// 225 × 225 = 50,625 vertices, so every index stays below 65,536 and fits the uint16_t triangle
// corners filled in FillPlainVectors.
constexpr int32_t kSide = 225;  // vertices per grid row: 2 × 224² triangles

// Vertices go row by row, so vertex (x, z) has index z * kSide + x; texture coordinates are x /
// kSide and z / kSide, which top out at 224/225.
template <class AddVertex, class AddTriangle>
void buildGrid(AddVertex addVertex, AddTriangle addTriangle) {
    for (int32_t z = 0; z < kSide; ++z)
        for (int32_t x = 0; x < kSide; ++x) addVertex(float(x), 0.0f, float(z), float(x) / kSide, float(z) / kSide);
    for (int32_t z = 0; z + 1 < kSide; ++z) {
        for (int32_t x = 0; x + 1 < kSide; ++x) {
            // Each grid cell becomes two triangles; for z = 0, x = 0: a = 0, b = 1, c = 225, d =
            // 226, giving (0, 225, 226) and (0, 226, 1).
            int32_t a = z * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
            addTriangle(a, c, d);
            addTriangle(a, d, b);
        }
    }
}

// Argument 1 uploads the surface after building it, 0 only builds it.
void BuildThroughCommands(benchmark::State& state) {
    // Clearing both variables keeps the host from taking a desktop session from the environment.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    tarsk::gxHost* host = tarsk::gxHost::create(nullptr, "", nullptr);
    auto* display = tarsk::arenaNew<tarsk::gxDisplay>(*host, tarsk::kWindowed, 64, 48,
                                                      tarsk::gxPixelFormat::of(tarsk::PixelLayout::kX8R8G8B8),
                                                      int32_t(tarsk::GRAPHICS_WINDOWED));
    if (!display->glDevice()) state.SkipWithError("no GL context");
    tarsk::tarsk3d_create();
    for (auto _ : state) {
        // The mesh is created and freed inside the timed loop, so each iteration counts creation,
        // 50,625 vertex commands, 100,352 triangle commands and the free.
        int32_t mesh = _fcreatemesh(0);
        int32_t surface = _fcreatesurface(mesh, 0);
        buildGrid([&](float x, float y, float z, float u, float v) { _faddvertex(surface, x, y, z, u, v, 1); },
                  [&](int32_t a, int32_t b, int32_t c) { _faddtriangle(surface, a, b, c); });
        // driverMesh builds the GL copy of the surface from its vertices; DoNotOptimize keeps the
        // result from being dropped.
        if (state.range(0))
            benchmark::DoNotOptimize(tarsk::fromHandle<tarsk::MeshSurface>(surface)->driverMesh(*display));
        _ffreeentity(mesh);
    }
    tarsk::tarsk3d_destroy();
    tarsk::arenaDelete(display);
    delete host;
}
BENCHMARK(BuildThroughCommands)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void FillPlainVectors(benchmark::State& state) {
    for (auto _ : state) {
        // The vectors start empty in each iteration with no reserve, so their growth and freeing
        // are timed, as the surface's own storage is on the command side.
        std::vector<tarsk::Vertex> vertices;
        std::vector<tarsk::Triangle> triangles;
        buildGrid(
            [&](float x, float y, float z, float u, float v) {
                tarsk::Vertex vertex;
                vertex.position = {x, y, z};
                // Both coordinate sets get the same u and v, as _faddvertex is given one pair.
                vertex.coords[0][0] = vertex.coords[1][0] = u;
                vertex.coords[0][1] = vertex.coords[1][1] = v;
                vertices.push_back(vertex);
            },
            [&](int32_t a, int32_t b, int32_t c) {
                triangles.push_back({{uint16_t(a), uint16_t(b), uint16_t(c)}});
            });
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(triangles.data());
    }
}
BENCHMARK(FillPlainVectors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
