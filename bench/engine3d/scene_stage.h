// What the render benchmarks share: a windowed display of a given size without a window,
// its GL scene open, one camera at the origin looking along +z (zoom 1, range 1 to 1000)
// and the back canvas as the target; and a transform as a GL matrix.
#pragma once

#include <cstdlib>

#include "runtime/engine3d/render/camera.h"
#include "runtime/engine3d/render/gl_scene3d.h"
#include "runtime/engine3d/render/scene_context.h"
#include "runtime/engine3d/world/entity_lifecycle.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/graphics/display/display_modes.h"
#include "runtime/graphics/display/gx_display.h"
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

}  // namespace tarsk
