// Whole frames against their floors, each pair in one run on the same target:
// - the player's frame (a full-screen textured quad and 10 alpha-blended textured quads,
//   full bright) by RenderWorld against plain GL with a two-line texture shader, at
//   1280 x 800 and 1920 x 1080;
// - RenderWorld of 200 lit spheres (105,600 triangles) and of 10,000 cubes against a
//   minimal per-vertex lit shader drawing the same driver meshes;
// - one Text after RenderWorld at 1280 x 720 against the same frame without it;
// - the first frame after start (display, GL context, scene, first RenderWorld) with
//   Mesa's shader cache off.
// Wall-clock times, and the CPU time of all the process's threads (the GL driver's threads
// do most of the work), the steadier figure on a busy machine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/engine3d/floor_program.h"
#include "bench/engine3d/scene_stage.h"
#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_device.h"
#include "runtime/graphics/gl/gl_program.h"
#include "runtime/graphics/gl/gl_sync.h"
#include "runtime/graphics/gl/gx_mesh.h"
#include "tarsk_commands.h"

using namespace tarsk;
using math3d::Transform;

namespace {

// The stage with the GL device and the target's store at hand.
struct Stage : SceneStage {
    using SceneStage::SceneStage;
    Surface& target() { return display->backCanvas()->currentSurface(); }
    GlDevice& device() { return *display->glDevice(); }
};

struct FloorDraw {
    Mesh* model;
    float alpha;
    bool blended;  // the brush alpha or the texture's alpha channel blends it
};

// Draws each model's first surface with one matrix upload and one draw call, the blended
// ones without depth writes after the others, as RenderWorld orders them.
void drawFloor(Stage& stage, FloorProgram& program, const std::vector<FloorDraw>& draws) {
    Surface& target = stage.target();
    beginRender(stage.device(), target);
    glUseProgram(program.id);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Transform toCamera = math3d::inverse(stage.camera->worldTransform());
    GLuint bound = 0;
    bool blending = false;
    for (const FloorDraw& d : draws) {
        if (d.blended && !blending) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            blending = true;
        }
        MeshSurface* surface = d.model->geometry().surfaces()[0];
        gxMesh* mesh = surface->driverMesh(*stage.display);
        float m[16];
        toGl(math3d::compose(toCamera, d.model->worldTransform()), m);
        glUniformMatrix4fv(program.worldView, 1, GL_FALSE, m);
        if (program.alpha >= 0) glUniform1f(program.alpha, d.alpha);
        if (mesh->vertexArray() != bound) glBindVertexArray(bound = mesh->vertexArray());
        glDrawElements(GL_TRIANGLES, surface->uploadedTriangles() * 3, GL_UNSIGNED_SHORT, nullptr);
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    endRender(target);
}

Mesh* meshOf(int32_t handle) { return fromHandle<Entity>(handle)->asModel()->asMesh(); }

// A 256 x 256 texture of colour ramps with an alpha channel.
int32_t rampTexture() {
    int32_t texture = _fcreatetexture(256, 256, 1 + 2, 1);
    gxCanvas* canvas = checkedTexture(texture)->rep->frame(0);
    canvas->beginAccess();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) canvas->pokePixelFast(x, y, 0xC0000000u | uint32_t(x << 16) | uint32_t(y << 8) | 0x40);
    canvas->endAccess();
    return texture;
}

// A textured full-bright quad of the given half size at (x, y, z).
int32_t texturedQuad(int32_t texture, float x, float y, float z, float halfWidth, float halfHeight, float alpha) {
    int32_t quad = _fcreatemesh(0);
    int32_t s = _fcreatesurface(quad, 0);
    _faddvertex(s, -halfWidth, halfHeight, 0, 0, 0, 1);
    _faddvertex(s, halfWidth, halfHeight, 0, 1, 0, 1);
    _faddvertex(s, halfWidth, -halfHeight, 0, 1, 1, 1);
    _faddvertex(s, -halfWidth, -halfHeight, 0, 0, 1, 1);
    _faddtriangle(s, 0, 1, 2);
    _faddtriangle(s, 0, 2, 3);
    _fentitytexture(quad, texture, 0, 0);
    _fentityfx(quad, 1);
    _fentityalpha(quad, alpha);
    _fpositionentity(quad, x, y, z, 0);
    return quad;
}

// The player's frame: the background quad covers the view, the windows overlap it; the
// texture's alpha blends them all.
std::vector<FloorDraw> playerScene(const Stage& stage, int32_t texture) {
    std::vector<FloorDraw> draws;
    float aspect = float(stage.height) / float(stage.width);
    draws.push_back({meshOf(texturedQuad(texture, 0, 0, 100, 101, 101 * aspect, 1)), 1, true});
    for (int i = 0; i < 10; ++i) {
        float x = float(i % 5) * 0.3f - 0.6f, y = float(i / 5) * 0.4f - 0.2f;
        draws.push_back({meshOf(texturedQuad(texture, x * 10, y * 10, 10 - float(i) * 0.1f, 2.5f, 2, 0.8f)), 0.8f, true});
    }
    return draws;
}

// The lit pixels and their channel sum in the last frame, as counters (a check that both
// sides draw the picture).
void countPixels(benchmark::State& state, Stage& stage) {
    gxCanvas* c = stage.display->backCanvas();
    double lit = 0, sum = 0;
    c->beginAccess();
    for (int y = 0; y < c->height(); ++y)
        for (int x = 0; x < c->width(); ++x) {
            uint32_t p = c->peekPixelFast(x, y) & 0xFFFFFF;
            lit += p != 0;
            sum += (p >> 16) + ((p >> 8) & 0xFF) + (p & 0xFF);
        }
    c->endAccess();
    state.counters["lit_pixels"] = lit;
    state.counters["channel_sum"] = sum;
}

void renderFrames(benchmark::State& state, Stage& stage) {
    _frenderworld(1);  // programs and uploads before timing
    glFinish();
    for (auto _ : state) {
        _frenderworld(1);
        glFinish();
    }
    countPixels(state, stage);
    // Programs the frame's states use: one means no switch for a sort by program to save.
    state.counters["programs"] = double(stage.scene->programCount());
}

void floorFrames(benchmark::State& state, Stage& stage, FloorProgram& program, const std::vector<FloorDraw>& draws) {
    _frenderworld(1);  // uploads the driver meshes
    drawFloor(stage, program, draws);
    glFinish();
    for (auto _ : state) {
        drawFloor(stage, program, draws);
        glFinish();
    }
    countPixels(state, stage);
}

void BM_PlayerFrame_RenderWorld(benchmark::State& state) {
    Stage stage(int32_t(state.range(0)), int32_t(state.range(1)));
    playerScene(stage, rampTexture());
    renderFrames(state, stage);
}

void BM_PlayerFrame_PlainGl(benchmark::State& state) {
    Stage stage(int32_t(state.range(0)), int32_t(state.range(1)));
    int32_t texture = rampTexture();
    std::vector<FloorDraw> draws = playerScene(stage, texture);
    FloorProgram program(stage, kTexturedVertex, kTexturedFragment);
    GLuint id = textureOf(stage.device(), checkedTexture(texture)->rep->frame(0)->renderSurface());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, id);
    floorFrames(state, stage, program, draws);
}

// One directional light along +z, ambient 0.5, and count copies of the first model in
// rows of `columns` about the view's axis, spacing apart (moved by shift), at depth z.
std::vector<FloorDraw> litGrid(int32_t first, int count, int columns, float spacing, float shift, float z) {
    _fcreatelight(1, 0);
    _fambientlight(127.5f, 127.5f, 127.5f);
    std::vector<FloorDraw> draws;
    int rows = count / columns;
    for (int i = 0; i < count; ++i) {
        int32_t model = i == 0 ? first : _fcopyentity(first, 0);
        _fpositionentity(model, float(i % columns - columns / 2) * spacing + shift,
                         float(i / columns - rows / 2) * spacing + shift, z, 0);
        draws.push_back({meshOf(model), 1, false});
    }
    return draws;
}

// 200 spheres of 528 triangles in a 20 x 10 grid.
std::vector<FloorDraw> sphereScene() { return litGrid(_fcreatesphere(12, 0), 200, 20, 2.2f, 1.1f, 30); }
// 10,000 cubes in a 100 x 100 grid.
std::vector<FloorDraw> cubeScene() { return litGrid(_fcreatecube(0), 10000, 100, 3, 0, 200); }

void BM_Spheres_RenderWorld(benchmark::State& state) {
    Stage stage(1280, 720);
    sphereScene();
    renderFrames(state, stage);
    state.counters["triangles"] = _ftrisrendered();
}

void BM_Spheres_MinimalGl(benchmark::State& state) {
    Stage stage(1280, 720);
    std::vector<FloorDraw> draws = sphereScene();
    FloorProgram program(stage, kLitVertex, kColourFragment);
    floorFrames(state, stage, program, draws);
}

void BM_Cubes_RenderWorld(benchmark::State& state) {
    Stage stage(1280, 720);
    cubeScene();
    renderFrames(state, stage);
    state.counters["triangles"] = _ftrisrendered();
}

void BM_Cubes_MinimalGl(benchmark::State& state) {
    Stage stage(1280, 720);
    std::vector<FloorDraw> draws = cubeScene();
    FloorProgram program(stage, kLitVertex, kColourFragment);
    floorFrames(state, stage, program, draws);
}

// A lit cube before the camera; with state.range(0) one line of text drawn after it.
void BM_TextAfterRenderWorld(benchmark::State& state) {
    Stage stage(1280, 720);
    _fcreatelight(1, 0);
    _fpositionentity(_fcreatecube(0), 0, 0, 5, 0);
    gxCanvas* back = stage.display->backCanvas();
    bool text = state.range(0) != 0;
    for (int frame = 0; frame < 2; ++frame) {
        _frenderworld(1);
        if (text) back->drawText(20, 20, "Frames per second: 60");
    }
    glFinish();
    for (auto _ : state) {
        _frenderworld(1);
        if (text) back->drawText(20, 20, "Frames per second: 60");
        glFinish();
    }
    countPixels(state, stage);
}

// Display, GL context, scene and the first player frame, each iteration from nothing.
void BM_ColdFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto stage = std::make_unique<Stage>(1280, 800);
        playerScene(*stage, rampTexture());
        _frenderworld(1);
        glFinish();
        state.PauseTiming();
        stage.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PlayerFrame_RenderWorld)->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);
BENCHMARK(BM_PlayerFrame_PlainGl)->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);
BENCHMARK(BM_Spheres_RenderWorld)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);
BENCHMARK(BM_Spheres_MinimalGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);
BENCHMARK(BM_Cubes_RenderWorld)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);
BENCHMARK(BM_Cubes_MinimalGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);
BENCHMARK(BM_TextAfterRenderWorld)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);
BENCHMARK(BM_ColdFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // No display: the surfaceless GL. No shader cache on disk: every start is cold.
    unsetenv("DISPLAY");
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
