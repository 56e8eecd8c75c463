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
    // Consecutive items of one driver mesh, material and transform are drawn as one call
    // (on by default); off, every item is drawn on its own with its material set again:
    // the reference the tests compare pictures with.
    void setBatching(bool on) { batching_ = on; }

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
    // Draws the items, or adds them to the batch when they continue it.
    void drawItems(Model& model, const RenderItem* items, size_t count);
    // Draws the batch gathered so far (before any state change).
    void flushBatch();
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
    // The material last set this render; kept for the next items of the same material
    // (compared by render state, without slots, for untextured brushes). Only the fields
    // before the slots of keptState_ are used.
    RenderMaterial material_;
    BrushRenderState keptState_;
    bool materialKept_ = false;
    bool materialCurrent_ = false;  // material_ is the scene's render state
    bool batching_ = true;
    // Ranges of one driver mesh waiting to be drawn with material_ and the transform of
    // batchModel_ (world-space models share theirs).
    std::vector<DrawRange> batch_;
    gxMesh* batchMesh_ = nullptr;
    const Model* batchModel_ = nullptr;
};

}  // namespace tarsk
