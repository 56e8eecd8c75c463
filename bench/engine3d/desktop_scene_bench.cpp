// The player's desktop scene at 1280 x 800 as its passes draw it each frame without windows:
// the desktop picture (a view-filling textured quad, in the RenderWorld that clears), then
// the pointer (a mesh of 40 triangles) in a pass of its own that clears only depth. Against
// it, in the same run, the raw-GL floor: the same driver meshes, texture and clears drawn
// with plain GL and minimal shaders, one draw call each.
#include <benchmark/benchmark.h>

#include "bench/engine3d/floor_program.h"
#include "bench/engine3d/scene_stage.h"
#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/engine3d/render/gl_scene3d.h"
#include "runtime/engine3d/render/scene_context.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/engine3d/world/entity_lifecycle.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/display_modes.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_device.h"
#include "runtime/graphics/gl/gl_sync.h"
#include "runtime/graphics/gl/gx_mesh.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"
#include "tarsk_commands.h"

using namespace tarsk;
using math3d::Transform;

namespace {

constexpr int kWidth = 1280, kHeight = 800;
constexpr float kDepth = kWidth / 2.0f;  // one unit is one pixel at this depth

// The shared stage at the desktop's size; commands take its camera by handle.
struct Stage : SceneStage {
    Stage() : SceneStage(kWidth, kHeight), cameraHandle(handleOf(SceneStage::camera)) {}
    int32_t cameraHandle;
};

// A desktop-sized picture of colour bands, as the desktop snapshot's texture is made.
int32_t desktopTexture() {
    int32_t texture = _fcreatetexture(kWidth, kHeight, 1 + 16 + 32, 1);
    int32_t buffer = _ftexturebuffer(texture, 0);
    _flockbuffer(buffer);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) _fwritepixelfast(x, y, int32_t(0xFF000000u | uint32_t(x / 160) * 0x1F3F5Fu), buffer);
    _funlockbuffer(buffer);
    return texture;
}

// The snapshot's quad, filling the view exactly.
int32_t desktopQuad(int32_t texture) {
    int32_t mesh = _fcreatemesh(0);
    int32_t surface = _fcreatesurface(mesh, 0);
    float w = kWidth / 2.0f, h = kHeight / 2.0f;
    float u = float(kWidth) / float(_ftexturewidth(texture)), v = float(kHeight) / float(_ftextureheight(texture));
    _faddvertex(surface, -w, h, 0, 0, 0, 1);
    _faddvertex(surface, w, h, 0, u, 0, 1);
    _faddvertex(surface, w, -h, 0, u, v, 1);
    _faddvertex(surface, -w, -h, 0, 0, v, 1);
    _faddtriangle(surface, 0, 1, 2);
    _faddtriangle(surface, 0, 2, 3);
    _fentitytexture(mesh, texture, 0, 0);
    _fentityfx(mesh, 5);
    _fpositionentity(mesh, 0, 0, kDepth, 0);
    return mesh;
}

// A stand-in of the pointer's size and triangle count: ten 16 x 2 strips, front and back.
int32_t pointerMesh() {
    int32_t mesh = _fcreatemesh(0);
    int32_t surface = _fcreatesurface(mesh, 0);
    for (int strip = 0; strip < 10; ++strip) {
        float y = -2.0f * float(strip);
        for (float z : {0.0f, 4.0f}) {
            int32_t v = _faddvertex(surface, 0, y, z, 0, 0, 1);
            _faddvertex(surface, 16, y, z, 0, 0, 1);
            _faddvertex(surface, 16, y - 2, z, 0, 0, 1);
            _faddvertex(surface, 0, y - 2, z, 0, 0, 1);
            _faddtriangle(surface, v, v + 1, v + 2);
            _faddtriangle(surface, v, v + 2, v + 3);
        }
    }
    _fentityfx(mesh, 1 + 2 + 8 + 16);
    _fpositionentity(mesh, -300, 200, kDepth - 4, 0);
    return mesh;
}

struct Scene {
    Scene() {
        texture = desktopTexture();
        desktop = desktopQuad(texture);
        pointer = pointerMesh();
    }
    int32_t texture, desktop, pointer;
};

// The scene's passes, as the player runs them.
void scenePasses(Stage& stage, Scene& scene) {
    _fcameraclsmode(stage.cameraHandle, 1, 1);
    _fshowentity(scene.desktop);
    _fhideentity(scene.pointer);
    _frenderworld(1);
    _fhideentity(scene.desktop);
    _fcameraclsmode(stage.cameraHandle, 0, 1);
    _fshowentity(scene.pointer);
    _frenderworld(1);
}

void BM_DesktopScene_Passes(benchmark::State& state) {
    Stage stage;
    Scene scene;
    for (auto _ : state) {
        int64_t before = stage.scene->glCalls();
        scenePasses(stage, scene);
        glFinish();
        state.counters["gl_calls_per_frame"] = double(stage.scene->glCalls() - before);
    }
}

void drawModel(Stage& stage, const FloorProgram& program, int32_t handle) {
    auto* model = static_cast<Mesh*>(liveEntity(handle));
    MeshSurface* surface = model->geometry().surfaces()[0];
    gxMesh* mesh = surface->driverMesh(*stage.display);
    Transform toCamera = math3d::inverse(liveEntity(stage.cameraHandle)->worldTransform());
    float m[16];
    toGl(math3d::compose(toCamera, model->worldTransform()), m);
    glUseProgram(program.id);
    glUniformMatrix4fv(program.worldView, 1, GL_FALSE, m);
    glBindVertexArray(mesh->vertexArray());
    glDrawElements(GL_TRIANGLES, surface->uploadedTriangles() * 3, GL_UNSIGNED_SHORT, nullptr);
}

// The same passes with plain GL: the desktop picture by a texture-only program after a
// full clear, then the pointer's vertex colours after a depth clear.
void BM_DesktopScene_RawGlFloor(benchmark::State& state) {
    Stage stage;
    Scene scene;
    scenePasses(stage, scene);  // uploads the driver meshes and the texture
    FloorProgram picture(stage, kTexturedVertex, kTexturedFragment), coloured(stage, kColouredVertex, kColourFragment);
    glUseProgram(picture.id);
    glUniform1f(picture.alpha, 1);
    GLuint texture = textureOf(*stage.display->glDevice(), checkedTexture(scene.texture)->rep->frame(0)->renderSurface());
    for (auto _ : state) {
        Surface& target = stage.display->backCanvas()->currentSurface();
        beginRender(*stage.display->glDevice(), target);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        drawModel(stage, picture, scene.desktop);
        glClear(GL_DEPTH_BUFFER_BIT);
        drawModel(stage, coloured, scene.pointer);
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        endRender(target);
        glFinish();
    }
}

// Wall-clock time, and the CPU time of all the process's threads (the GL driver's threads
// do most of the work), the steadier figure on a busy machine.
BENCHMARK(BM_DesktopScene_Passes)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3);
BENCHMARK(BM_DesktopScene_RawGlFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
