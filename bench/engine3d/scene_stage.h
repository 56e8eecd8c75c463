// What the render benchmarks share: a windowed display of a given size without a window,
// its GL scene open, one camera at the origin looking along +z (zoom 1, range 1 to 1000)
// and the back canvas as the target; a transform as a GL matrix; the camera's projection;
// and the scene's reference program linked on its own, as a hand-written renderer would.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "runtime/engine3d/render/camera.h"
#include "runtime/engine3d/render/gl_scene3d.h"
#include "runtime/engine3d/render/scene_context.h"
#include "runtime/engine3d/render/scene_shader.h"
#include "runtime/engine3d/world/entity_lifecycle.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/graphics/display/display_modes.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/gl/gl_program.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"

namespace tarsk {

struct SceneStage {
    SceneStage(int32_t width, int32_t height) : width(width), height(height) {
        unsetenv("DISPLAY");
        host = gxHost::create(nullptr, "", nullptr);
        display = arenaNew<gxDisplay>(*host, kWindowed, width, height, gxPixelFormat::of(PixelLayout::kX8R8G8B8),
                                      int32_t(GRAPHICS_WINDOWED));
        auto gl = GlScene3D::create(*display->glDevice());
        scene = gl.get();
        openSceneWith(std::move(gl), display);
        graphicsState().display = display;
        graphicsState().buffer = display->backCanvas();
        camera = new Camera(*currentWorld(), {0, 0, width, height});
        finishCreation(camera, nullptr);
    }
    ~SceneStage() {
        closeScene3D();
        for (auto release : graphicsState().beforeModeChange) release();
        graphicsState().buffer = nullptr;
        graphicsState().display = nullptr;
        arenaDelete(display);
        delete host;
    }
    SceneStage(const SceneStage&) = delete;
    SceneStage& operator=(const SceneStage&) = delete;

    int32_t width, height;
    gxHost* host;
    gxDisplay* display;
    GlScene3D* scene;
    Camera* camera;
};

inline void toGl(const math3d::Transform& t, float out[16]) {
    const math3d::Vec3* axes[4] = {&t.m.i, &t.m.j, &t.m.k, &t.t};
    for (int c = 0; c < 4; ++c) {
        out[c * 4 + 0] = axes[c]->x;
        out[c * 4 + 1] = axes[c]->y;
        out[c * 4 + 2] = axes[c]->z;
        out[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
}

// The projection of a camera of zoom 1 and range 1 to far on a width x height view, as GL
// takes it, rows turned over like the scene's.
inline void stageProjection(int32_t width, int32_t height, float far, float out[16]) {
    float w = 2.0f, h = w * float(height) / float(width), n = 1;
    std::fill(out, out + 16, 0.0f);
    out[0] = 2 * n / w;
    out[5] = -2 * n / h;
    out[10] = 2 * far / (far - n) - 1;
    out[11] = 1;
    out[14] = -2 * n * far / (far - n);
}

// The single reference program, in use, with the stage's projection to `far`, fog ending
// there, and the 2D and cube samplers on units of their own as the scene has them.
inline GLuint useReferenceProgram(const SceneStage& stage, float far) {
    SceneProgramKey key{.single = true};
    GLuint id = linkShaderProgram(sceneVertexShaderSource(key).c_str(), sceneFragmentShaderSource(key).c_str());
    glUseProgram(id);
    float projection[16];
    stageProjection(stage.width, stage.height, far, projection);
    glUniformMatrix4fv(glGetUniformLocation(id, "uProjection"), 1, GL_FALSE, projection);
    glUniform1f(glGetUniformLocation(id, "uFogFar"), far);
    for (int i = 0; i < 8; ++i) {
        glUniform1i(glGetUniformLocation(id, ("uTexture" + std::to_string(i)).c_str()), i);
        glUniform1i(glGetUniformLocation(id, ("uCubeTexture" + std::to_string(i)).c_str()), 8 + i);
    }
    return id;
}

}  // namespace tarsk
