// RenderWorld against raw GL drawing the same driver meshes with the single scene program,
// in one run on the same 640 x 480 target: a static scene of 10,000 cubes, and one of 200
// large textured alpha quads drawn back to front. Counters: GL calls per frame, and the
// lit pixels of the last frame (equal on both sides when they draw the same picture).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine3d/scene_stage.h"
#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/engine3d/mesh/mesh_builders.h"
#include "runtime/engine3d/render/scene_shader.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_sync.h"
#include "runtime/graphics/gl/gx_mesh.h"
#include "tarsk_commands.h"

using namespace tarsk;
using math3d::Transform;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// One display of the benchmark's size with a GL scene.
struct Stage : SceneStage {
    Stage() : SceneStage(kWidth, kHeight) {}
};

// The scene program compiled on its own, as a hand-written GL renderer would use it.
struct RawProgram {
    // Far is 1000, matching the stage camera's range of 1 to 1000; lighting is on with ambient 0.5
    // and a white material whose diffuse alpha is 0.5.
    explicit RawProgram(const Stage& stage) : id(useReferenceProgram(stage, 1000)) {
        worldView = glGetUniformLocation(id, "uWorldView");
        glUniform1i(glGetUniformLocation(id, "uLighting"), 1);
        glUniform3f(glGetUniformLocation(id, "uAmbient"), 0.5f, 0.5f, 0.5f);
        glUniform4f(glGetUniformLocation(id, "uMatDiffuse"), 1, 1, 1, 0.5f);
        glUniform3f(glGetUniformLocation(id, "uMatAmbient"), 1, 1, 1);
    }
    ~RawProgram() { glDeleteProgram(id); }
    // Sets one texture stage, colour op 2 in all eight slots and alpha op 0, and binds the texture
    // to unit 0, the unit useReferenceProgram gave uTexture0.
    void useTexture(GLuint texture) {
        glUniform1i(glGetUniformLocation(id, "uStageCount"), 1);
        GLint ops[8] = {2, 2, 2, 2, 2, 2, 2, 2}, alpha[8] = {};
        glUniform1iv(glGetUniformLocation(id, "uColourOp"), 8, ops);
        glUniform1iv(glGetUniformLocation(id, "uAlphaOp"), 8, alpha);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    GLuint id;
    GLint worldView;
};

// Draws each model's first surface with its own transform, one matrix upload and one draw
// call per model.
int64_t drawRaw(Stage& stage, RawProgram& program, const std::vector<Mesh*>& models, bool blended) {
    Surface& target = stage.display->backCanvas()->currentSurface();
    beginRender(*stage.display->glDevice(), target);
    glUseProgram(program.id);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Past the setup, each model adds 2 to calls for its matrix upload and draw, plus 1 when a
    // vertex array is bound.
    int64_t calls = 9;
    if (blended) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // With depth writes off, every quad is blended over the ones already drawn instead of
        // hiding them, so the back-to-front order decides the picture.
        glDepthMask(GL_FALSE);
        calls += 2;
    } else {
        glDisable(GL_BLEND);
        ++calls;
    }
    // The view is the inverse of the camera's world transform, composed before each model's world
    // transform to form the one matrix the program takes.
    Transform toCamera = math3d::inverse(stage.camera->worldTransform());
    GLuint bound = 0;
    for (Mesh* model : models) {
        MeshSurface* surface = model->geometry().surfaces()[0];
        // driverMesh returns the surface's uploaded mesh; the BM_RawGl_* setups call _frenderworld
        // first so the upload is not timed here.
        gxMesh* mesh = surface->driverMesh(*stage.display);
        Transform worldView = math3d::compose(toCamera, model->worldTransform());
        float m[16];
        toGl(worldView, m);
        glUniformMatrix4fv(program.worldView, 1, GL_FALSE, m);
        // The vertex array is rebound only when the next model's differs from the one bound.
        if (mesh->vertexArray() != bound) {
            bound = mesh->vertexArray();
            glBindVertexArray(bound);
            ++calls;
        }
        // Three 16-bit indices per uploaded triangle, read from the bound vertex array's element
        // buffer at offset 0.
        glDrawElements(GL_TRIANGLES, surface->uploadedTriangles() * 3, GL_UNSIGNED_SHORT, nullptr);
        calls += 2;
    }
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    endRender(target);
    // The two added calls are the vertex-array and framebuffer unbinds above.
    return calls + 2;
}

// Cube i sits at column i % 100 and row i / 100, spaced 3 apart at z = 200: i = 0 at (-150, -150,
// 200), i = 9999 at (147, 147, 200).
std::vector<Mesh*> cubeGrid(World& world) {
    std::vector<Mesh*> cubes;
    Mesh* first = new Mesh(world);
    buildCube(first->geometry());
    finishCreation(first, nullptr);
    cubes.push_back(first);
    // The other 9,999 cubes are copies of the first, each finished as its own entity.
    for (int i = 1; i < 10000; ++i) cubes.push_back(static_cast<Mesh*>(finishCreation(copySubtree(first), nullptr)));
    for (int i = 0; i < 10000; ++i) cubes[size_t(i)]->setLocalPosition({float(i % 100 - 50) * 3, float(i / 100 - 50) * 3, 200});
    return cubes;
}

// 200 quads each covering the view, farthest last in creation order, textured and half
// transparent.
std::vector<Mesh*> alphaQuads(World& world, TextureRep* texture) {
    std::vector<Mesh*> quads;
    for (int i = 0; i < 200; ++i) {
        Mesh* quad = new Mesh(world);
        MeshSurface* s = quad->geometry().createSurface(Brush());
        s->addVertex({-30, 30, 0}, 0, 0);
        s->addVertex({30, 30, 0}, 1, 0);
        s->addVertex({30, -30, 0}, 1, 1);
        s->addVertex({-30, -30, 0}, 0, 1);
        s->addTriangle(0, 1, 2);
        s->addTriangle(0, 2, 3);
        quad->brush.setAlpha(0.5f);
        quad->brush.setTexture(0, texture, 0);
        quad->brushChanged = true;
        finishCreation(quad, nullptr);
        quad->setLocalPosition({0, 0, 10 + float(i) * 0.1f});
        quads.push_back(quad);
    }
    return quads;
}

// Counts pixels whose RGB is not zero, ignoring the top byte; at 640 × 480 the most is 307,200.
int64_t litPixels(Stage& stage) {
    gxCanvas* c = stage.display->backCanvas();
    int64_t n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) n += (c->peekPixel(x, y) & 0xFFFFFF) != 0;
    return n;
}

void finishFrame(benchmark::State& state, int64_t calls) {
    // glFinish makes the timed iteration wait for the GPU to finish the frame. The counter is
    // rewritten each iteration and keeps the last frame's count.
    glFinish();
    state.counters["gl_calls_per_frame"] = benchmark::Counter(double(calls));
}

void BM_RenderWorld_Cubes(benchmark::State& state) {
    Stage stage;
    cubeGrid(*currentWorld());
    for (auto _ : state) {
        // The scene's call count before and after the frame gives the calls made by this
        // RenderWorld alone.
        int64_t before = stage.scene->glCalls();
        _frenderworld(1);
        finishFrame(state, stage.scene->glCalls() - before);
    }
    state.counters["lit_pixels"] = double(litPixels(stage));
}

void BM_RawGl_Cubes(benchmark::State& state) {
    Stage stage;
    std::vector<Mesh*> cubes = cubeGrid(*currentWorld());
    _frenderworld(1);  // uploads the driver meshes
    RawProgram program(stage);
    for (auto _ : state) finishFrame(state, drawRaw(stage, program, cubes, false));
    state.counters["lit_pixels"] = double(litPixels(stage));
}

TextureRep* quadTexture() {
    TextureRep* texture = createTexture(256, 256, 1, 1);
    gxCanvas* canvas = texture->frame(0);
    // Only every fourth pixel in each direction is set, opaque with red = x and green = y: x =
    // 128, y = 64 gives 0xFF804000.
    for (int y = 0; y < 256; y += 4)
        for (int x = 0; x < 256; x += 4) canvas->pokePixel(x, y, 0xFF000000u | uint32_t(x << 16) | uint32_t(y << 8));
    return texture;
}

void BM_RenderWorld_AlphaQuads(benchmark::State& state) {
    Stage stage;
    TextureRep* texture = quadTexture();
    alphaQuads(*currentWorld(), texture);
    for (auto _ : state) {
        int64_t before = stage.scene->glCalls();
        _frenderworld(1);
        finishFrame(state, stage.scene->glCalls() - before);
    }
    texture->release();
}

void BM_RawGl_AlphaQuads(benchmark::State& state) {
    Stage stage;
    TextureRep* texture = quadTexture();
    std::vector<Mesh*> quads = alphaQuads(*currentWorld(), texture);
    _frenderworld(1);
    // Reversing creation order draws the farthest quad first.
    std::vector<Mesh*> backToFront(quads.rbegin(), quads.rend());
    RawProgram program(stage);
    // The raw path binds the GL texture of the same frame the quads' brushes use.
    program.useTexture(textureOf(*stage.display->glDevice(), texture->frame(0)->renderSurface()));
    for (auto _ : state) finishFrame(state, drawRaw(stage, program, backToFront, true));
    texture->release();
}

// Wall-clock time: the GL driver's threads do most of the work.
BENCHMARK(BM_RenderWorld_Cubes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_RawGl_Cubes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
// The alpha-quad runs are fixed at five iterations.
BENCHMARK(BM_RenderWorld_AlphaQuads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawGl_AlphaQuads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
