// World rendering commands: ambient light, capture, render, update and clear, render
// order and auto-fade, the global switches and the 3D statistics.
#include "runtime/engine3d/mesh/brush_registry.h"
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/render/scene_context.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/engine3d/world/update_world.h"
#include "runtime/engine3d/world/world_walk.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/host/runtime_error.h"

namespace {

constexpr float kColourScale = 0.003921569f;

tarsk::Model* liveModel(int32_t handle) {
    // Always checked: any other class read as a model would touch unrelated memory.
    tarsk::Model* model = tarsk::liveEntity(handle)->asModel();
    if (!model) tarsk::runtimeError("Entity is not a model");
    return model;
}

}  // namespace

extern "C" {

void _fambientlight(float red, float green, float blue) {
    // Channels 0..255 are scaled by about 1/255, so 127 gives roughly 0.498, the same value as the
    // GL scene's starting ambient.
    tarsk::requireScene().setAmbient({red * kColourScale, green * kColourScale, blue * kColourScale});
}

void _fcaptureworld() {
    // The result is unused; the call runs only for its effect before the walk.
    tarsk::requireScene();
    tarsk::forEachVisible(tarsk::requireWorld(), [](tarsk::Entity* e) {
        // Stores each visible object's local position, scale and rotation, which a later
        // RenderWorld tweens from.
        if (tarsk::ObjectEntity* object = e->asObject()) object->capture();
    });
}

void _frenderworld(float tween) {
    tarsk::gxScene3D& scene = tarsk::requireScene();
    // The target is set on every call, so rendering follows whatever graphics buffer is current.
    scene.setTarget(tarsk::graphicsState().buffer);
    tarsk::sceneRenderer().render(tarsk::requireWorld(), tween);
}

void _fupdateworld(float elapsed) {
    tarsk::requireScene();
    tarsk::updateWorld(tarsk::requireWorld(), elapsed);
}

void _fclearworld(int32_t entities, int32_t brushes, int32_t textures) {
    if (entities) {
        // Each pass destroys the current first root, so the loop ends only once destroySubtree has
        // taken that root out of the world's root list. With no world there is nothing to destroy.
        if (tarsk::World* world = tarsk::currentWorld())
            while (world->firstRoot) tarsk::destroySubtree(world->firstRoot);
    }
    // Brushes and textures are freed whether or not a world exists.
    if (brushes) tarsk::freeAllBrushes();
    if (textures) tarsk::freeAllTextures();
}

void _fentityorder(int32_t entity, int32_t order) {
    tarsk::Entity* e = tarsk::liveEntity(entity);
    if (!e->asModel() && !e->asCamera()) tarsk::runtimeError("Entity is not a model or camera");
    // A positive order draws the model before all other models and a negative one after them; 0
    // returns it to the normal opaque and transparent passes.
    e->asObject()->renderOrder = order;
}

void _fentityautofade(int32_t entity, float near, float far) {
    tarsk::Model* model = liveModel(entity);
    // prepare fades the model linearly from its full render alpha at near to nothing at far: with
    // near 10 and far 20, a distance of 15 halves it.
    model->autoFade = true;
    model->fadeNear = near;
    model->fadeFar = far;
}

void _fwireframe(int32_t enable) { tarsk::requireScene().setWireframe(enable != 0); }
void _fantialias(int32_t enable) { tarsk::requireScene().setAntiAlias(enable != 0); }
void _fdither(int32_t enable) { tarsk::requireScene().setDither(enable != 0); }
void _fwbuffer(int32_t enable) { tarsk::requireScene().setWBuffer(enable != 0); }

void _fhwmultitex(int32_t enable) {
    tarsk::gxScene3D& scene = tarsk::requireScene();
    // Texture layers past this count are drawn as extra passes, one per layer.
    scene.setTextureUnits(enable ? scene.maxTextureUnits() : 1);
}

int32_t _fhwtexunits() { return tarsk::requireScene().textureUnits(); }

int32_t _fgfxdrivercaps3d() { return tarsk::requireScene().supportsCubeMaps() ? 110 : 100; }

// Types outside 0..2 return 0 instead of indexing stats3D.
float _fstats3d(int32_t type) { return type >= 0 && type <= 2 ? tarsk::stats3D()[type] : 0.0f; }

int32_t _ftrisrendered() {
    tarsk::gxScene3D* scene = tarsk::currentScene();
    // Returns the triangles the renderer counted in its last RenderWorld, or 0 while no scene
    // exists.
    return scene ? tarsk::sceneRenderer().trisRendered() : 0;
}

}  // extern "C"

namespace tarsk {

#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void registerRenderCommands(Registrar add) {
    ADD("AmbientLight#red#green#blue", _fambientlight);
    ADD("CaptureWorld", _fcaptureworld);
    // A tween of 1 draws the current transforms without interpolating.
    ADD("RenderWorld#tween=1", _frenderworld);
    ADD("UpdateWorld#elapsed_time=1", _fupdateworld);
    ADD("ClearWorld%entities=1%brushes=1%textures=1", _fclearworld);
    ADD("EntityOrder%entity%order", _fentityorder);
    ADD("EntityAutoFade%entity#near#far", _fentityautofade);
    ADD("WireFrame%enable", _fwireframe);
    ADD("AntiAlias%enable", _fantialias);
    ADD("Dither%enable", _fdither);
    ADD("WBuffer%enable", _fwbuffer);
    ADD("HWMultiTex%enable", _fhwmultitex);
    ADD("%HWTexUnits", _fhwtexunits);
    ADD("%GfxDriverCaps3D", _fgfxdrivercaps3d);
    ADD("#Stats3D%type", _fstats3d);
    ADD("%TrisRendered", _ftrisrendered);
}
#undef ADD

}  // namespace tarsk
