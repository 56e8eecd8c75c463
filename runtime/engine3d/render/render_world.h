// RenderWorld: gathers the visible objects, sorts them into lights, cameras and models,
// and draws every camera's view through the scene in four passes (positive render order
// without depth, opaque, transparent farthest first without depth writes, negative order).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/engine3d/render/gx_scene3d.h"
#include "runtime/engine3d/render/render_queue.h"

namespace tarsk {

class Brush;
class Camera;
class Listener;
class Mirror;
class Model;
class gxDisplay;
struct World;

// The material of a brush of that render state: colour, alpha, shininess, effective blend,
// effects and one texture stage per slot up to the first empty one.
RenderMaterial materialOf(const Brush& brush, const BrushRenderState& state);

class WorldRenderer {
public:
    // Driver meshes come from display (nullptr: models are never drawn).
    WorldRenderer(gxScene3D& scene, gxDisplay* display) : scene_(scene), display_(display) {}

    void render(World& world, float tween);
    // Triangles the last render sent to the scene, every pass counted.
    int32_t trisRendered() const { return trisRendered_; }

private:
    struct Queued {
        Model* model;
        size_t first, count;  // range of queues_.transparent
        float distance;
    };
    // The camera's own view, or its view through mirror.
    void drawView(Camera& camera, Mirror* mirror);
    // Auto-fade, render brush and the class's own prepare step; fills queues_.
    bool prepare(Model& model);
    void drawItems(Model& model, const RenderItem* items, size_t count);
    // Prepares and draws both queues at once (the ordered models).
    void drawOrdered(Model& model);

    gxScene3D& scene_;
    gxDisplay* display_;
    int32_t trisRendered_ = 0;
    std::vector<const LightRecord*> lights_;
    std::vector<Camera*> cameras_;
    std::vector<Mirror*> mirrors_;
    std::vector<Listener*> listeners_;
    std::vector<Model*> ordered_, unordered_;
    RenderQueues queues_;
    std::vector<Queued> heap_;
    RenderView view_;
    // The material last set; kept for the next items of an untextured brush of the same
    // render state (a textured one may have changed its texture's transform). Only the
    // fields before the slots of keptState_ are used.
    RenderMaterial material_;
    BrushRenderState keptState_;
    bool materialKept_ = false;
};

}  // namespace tarsk
