/*
 * Keeps the open 3D mode's scene and its renderer together in one function-local static record.
 * Opening first closes any scene and world already open, then opens the world afresh. Closing
 * drops the world before the renderer and the scene. requireScene and sceneRenderer report the
 * mode error unless both a scene and a world are open.
 */
#include "runtime/engine3d/render/scene_context.h"

#include <string>

#include "runtime/engine3d/render/gl_scene3d.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/gl/gl_device.h"
#include "runtime/host/runtime_error.h"

namespace tarsk {

namespace {

struct SceneContext {
    std::unique_ptr<gxScene3D> scene;
    std::unique_ptr<WorldRenderer> renderer;
};

SceneContext& context() {
    static SceneContext opened;
    return opened;
}

}  // namespace

gxScene3D* currentScene() { return context().scene.get(); }

gxScene3D& requireScene() {
    gxScene3D* scene = currentScene();
    if (!scene || !currentWorld()) runtimeError("3D Graphics mode not set");
    return *scene;
}

WorldRenderer& sceneRenderer() {
    // Checked first, so a missing scene or world gives the mode error instead of reaching the
    // renderer.
    requireScene();
    return *context().renderer;
}

void openSceneWith(std::unique_ptr<gxScene3D> scene, gxDisplay* display) {
    closeScene3D();
    openWorld(true);
    // The renderer keeps a reference to the scene object, which keeps its address when the pointer
    // moves into the context.
    context().renderer = std::make_unique<WorldRenderer>(*scene, display);
    context().scene = std::move(scene);
}

void openScene3D(gxDisplay& display) {
    GlDevice* device = display.glDevice();
    std::unique_ptr<GlScene3D> scene = device ? GlScene3D::create(*device) : nullptr;
    if (!scene) {
        closeScene3D();
        // Only a missing GL device supplies a reason; a device whose scene cannot be created
        // reports the bare message.
        std::string reason = device ? "" : GlDevice::lastFailure();
        runtimeError(("Unable to create 3D Scene" + (reason.empty() ? "" : ": " + reason)).c_str());
    }
    openSceneWith(std::move(scene), &display);
}

void closeScene3D() {
    // Entities first: their driver meshes go while the GL device is still there.
    closeWorld();
    context().renderer.reset();
    context().scene.reset();
}

void closeSceneForModeChange() {
    if (currentScene()) closeScene3D();
}

float* stats3D() {
    static float stats[3] = {0, 0, 0};
    return stats;
}

}  // namespace tarsk
