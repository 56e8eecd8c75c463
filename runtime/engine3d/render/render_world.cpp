/*
 * Draws a world through a gxScene3D. render walks the visible entities and begins their render
 * with the tween. It sorts them into lights, cameras, mirrors, listeners, and ordered and
 * unordered models, then hands up to eight lights to beginFrame. For each enabled camera it draws
 * every mirror view and then the camera's own view. drawView runs fixed phases under z modes:
 * positive orders, opaque items, transparent items farthest first, negative orders. prepare fades,
 * culls and queues a model, and drawItems merges consecutive compatible items into a batch that
 * persists until flushBatch, so every phase ends with a flush.
 */
#include "runtime/engine3d/render/render_world.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "runtime/engine3d/animation/skin.h"
#include "runtime/engine3d/mesh/brush.h"
#include "runtime/engine3d/entities/listener.h"
#include "runtime/engine3d/entities/mirror.h"
#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/engine3d/world/world_walk.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/host/runtime_error.h"

namespace tarsk {

using math3d::Transform;
using math3d::Vec3;

// Slots are read in order up to the first one without a texture, so stageCount counts only the
// leading textured slots: textures in slots 0, 1 and 3 give two stages.
RenderMaterial materialOf(const Brush& brush, const BrushRenderState& state) {
    RenderMaterial m;
    m.colour = {state.red, state.green, state.blue};
    m.alpha = state.alpha;
    m.shininess = state.shininess;
    m.blend = state.effectiveBlend;
    m.fx = state.fx;
    for (int32_t i = 0; i < kBrushSlots; ++i) {
        TextureRep* texture = brush.texture(i);
        if (!texture) break;
        const BrushSlotState& slot = state.slots[i];
        TextureStageInput input;
        input.canvas = slot.canvas;
        input.flags = slot.flags;
        input.blend = slot.blend;
        input.coordinateSet = slot.coordinateSet;
        input.transform = texture->transform();
        input.cubeMode = slot.canvas ? slot.canvas->cubeMode() : 1;
        m.stages[size_t(i)] = decideTextureStage(input);
        m.stageCount = i + 1;
    }
    return m;
}

namespace {

// The bytes of BrushRenderState before its slots. Untextured items compare and keep only this
// prefix, as raw bytes.
constexpr size_t kUntexturedFields = offsetof(BrushRenderState, slots);

// Largest render order first; equal orders keep the gathering order.
template <class T>
void sortByOrder(std::vector<T*>& list) {
    std::stable_sort(list.begin(), list.end(), [](T* a, T* b) { return a->renderOrder > b->renderOrder; });
}

// Whether the visibility box moved by t lies wholly outside the frustum.
bool modelOutside(const Frustum& frustum, const Box3& box, const Transform& t) {
    // The box becomes a centre and half extents. The half extents run along the transform's scaled
    // axes, so boxOutside tests the box as rotated and scaled.
    Vec3 centre = (box.min + box.max) * 0.5f, half = (box.max - box.min) * 0.5f;
    return tarsk::boxOutside(frustum, math3d::applyPoint(t, centre), {t.m.i * half.x, t.m.j * half.y, t.m.k * half.z});
}

}  // namespace

void WorldRenderer::render(World& world, float tween) {
    // The triangle count before this render; trisRendered_ is the growth from here, so a frame
    // that fails to begin counts 0.
    int64_t base = scene_.triangleTotal();
    // Cleared so the first item of each render always sets the render state.
    materialKept_ = materialCurrent_ = false;
    lights_.clear();
    cameras_.clear();
    mirrors_.clear();
    listeners_.clear();
    ordered_.clear();
    unordered_.clear();
    forEachVisible(world, [&](Entity* e) {
        ObjectEntity* object = e->asObject();
        // Objects whose beginRender returns false, such as a model with render alpha 0, are left
        // out of every list.
        if (!object || !object->beginRender(tween)) return;
        if (Light* light = e->asLight()) {
            lights_.push_back(&light->record);
        } else if (Camera* camera = e->asCamera()) {
            cameras_.push_back(camera);
        } else if (Mirror* mirror = e->asMirror()) {
            mirrors_.push_back(mirror);
        } else if (Listener* listener = e->asListener()) {
            listeners_.push_back(listener);
        } else if (Model* model = e->asModel()) {
            (model->renderOrder ? ordered_ : unordered_).push_back(model);
        }
    });
    sortByOrder(ordered_);
    sortByOrder(cameras_);
    // Lights past the eighth, in walk order, are dropped.
    if (lights_.size() > size_t(kMaxLights)) lights_.resize(kMaxLights);
    if (scene_.beginFrame(lights_)) {
        for (Camera* camera : cameras_) {
            if (camera->disabled()) continue;
            // Mirror views come first, so the camera's own view draws over them without clearing
            // their colour.
            for (Mirror* mirror : mirrors_) drawView(*camera, mirror);
            drawView(*camera, nullptr);
        }
        scene_.endFrame();
    }
    for (Listener* listener : listeners_) listener->sendToAudio();
    trisRendered_ = int32_t(scene_.triangleTotal() - base);
    // A state the device cannot draw: the scene cannot be made as the program asks.
    if (scene_.drawsFailed()) runtimeError("Unable to create 3D Scene");
}

void WorldRenderer::drawView(Camera& camera, Mirror* mirror) {
    const Transform view = mirror ? mirror->reflect(camera.renderTransform()) : camera.renderTransform();
    scene_.setViewport(camera.viewport());
    // The camera's own view keeps the colour of the views through its mirrors.
    bool keepsMirrorViews = !mirror && !mirrors_.empty();
    scene_.clear(camera.clearColourFlag && !keepsMirrorViews, camera.clearZFlag,
                 {camera.clearColour[0], camera.clearColour[1], camera.clearColour[2]});
    scene_.setProjection(camera.projection());
    scene_.setFog(camera.fogNear, camera.fogFar, {camera.fogColour[0], camera.fogColour[1], camera.fogColour[2]},
                  camera.fogMode);
    scene_.setViewTransform(view);
    scene_.setCullFlip(mirror != nullptr);
    view_.frustum = transformFrustum(camera.frustum(), view);
    view_.view = view;
    view_.mirror = mirror != nullptr;
    view_.display = display_;

    // Z mode 1 neither tests nor writes depth, so positive-order models end up under everything
    // drawn after them.
    scene_.setZMode(1);
    for (Model* model : ordered_)
        if (model->renderOrder > 0) drawOrdered(*model);

    // Each phase ends with a flush so that pending batched ranges draw under the z mode they were
    // queued with.
    flushBatch();
    scene_.setZMode(0);
    heap_.clear();
    // The transparent queue grows across all models while the opaque queue is refilled for each
    // model; heap_ holds each model's slice of the transparent queue.
    queues_.transparent.clear();
    for (Model* model : unordered_) {
        size_t first = queues_.transparent.size();
        queues_.opaque.clear();
        if (!prepare(*model)) {
            // A model that fails to prepare loses anything it had queued.
            queues_.transparent.resize(first);
            continue;
        }
        drawItems(*model, queues_.opaque.data(), queues_.opaque.size());
        if (queues_.transparent.size() > first) {
            float distance = math3d::length(model->renderTransform().t - view_.view.t);
            heap_.push_back({model, first, queues_.transparent.size() - first, distance});
        }
    }
    flushBatch();
    scene_.setZMode(2);
    // Farthest first; equal distances keep the drawing order.
    std::stable_sort(heap_.begin(), heap_.end(), [](const Queued& a, const Queued& b) { return a.distance > b.distance; });
    for (const Queued& q : heap_) drawItems(*q.model, queues_.transparent.data() + q.first, q.count);

    flushBatch();
    scene_.setZMode(1);
    // These are drawn last without depth, so they cover the scene. They are sorted largest first,
    // so -5 draws after -1 and lands on top.
    for (Model* model : ordered_)
        if (model->renderOrder < 0) drawOrdered(*model);
    flushBatch();
}

void WorldRenderer::drawOrdered(Model& model) {
    queues_.opaque.clear();
    queues_.transparent.clear();
    if (!prepare(model)) return;
    drawItems(model, queues_.opaque.data(), queues_.opaque.size());
    drawItems(model, queues_.transparent.data(), queues_.transparent.size());
}

bool WorldRenderer::prepare(Model& model) {
    float alpha = model.renderAlpha;
    if (model.autoFade) {
        float d = math3d::length(model.renderTransform().t - view_.view.t);
        if (d >= model.fadeFar) return false;
        if (d >= model.fadeNear) {
            // The fade is linear between near and far: near 10, far 20, distance 15 and render
            // alpha 1 give 0.5.
            alpha = model.renderAlpha * (1 - (d - model.fadeNear) / (model.fadeFar - model.fadeNear));
            if (alpha <= 0) return false;
        }
    }
    if (model.brushChanged) {
        model.renderBrush = model.brush;
        model.brushChanged = false;
    }
    // The fade is applied to the render copy only; the model's own brush keeps its alpha.
    if (model.renderBrush.alpha() != alpha) model.renderBrush.setAlpha(alpha);

    // Without a display no driver meshes can be made, so nothing is queued.
    if (!display_) return false;
    Mesh* mesh = model.asMesh();
    if (!mesh) return model.prepareView(view_, queues_);
    MeshGeometry& geometry = mesh->geometry();
    Skin* skin = mesh->skin();
    if (skin) {
        // Skinned in world space once per RenderWorld; culled by the skinned box unless
        // the program gave a cull box.
        skin->prepare(*mesh, display_);
        // The skin's world box is already in world space and is tested untransformed; a cull box
        // given by the program is in model space and moves with the render transform.
        const Box3& box = geometry.cullBox.empty() ? skin->worldBox() : geometry.cullBox;
        if (box.empty() || modelOutside(view_.frustum, box, geometry.cullBox.empty() ? Transform{} : model.renderTransform()))
            return false;
    } else {
        const Box3& box = geometry.visibilityBox();
        if (box.empty() || modelOutside(view_.frustum, box, model.renderTransform())) return false;
    }
    const std::vector<Brush>& brushes = mesh->surfaceBrushes(model.renderBrush);
    const std::vector<MeshSurface*>& surfaces = geometry.surfaces();
    for (size_t i = 0; i < surfaces.size(); ++i) {
        MeshSurface* surface = surfaces[i];
        if (surface->triangleCount() == 0) continue;
        gxMesh* driver = skin ? skin->driverMesh(i) : surface->driverMesh(*display_);
        if (!driver) continue;
        // Skinned surfaces draw their full counts; other surfaces draw only the counts they have
        // uploaded.
        int32_t vertices = skin ? surface->vertexCount() : surface->uploadedVertices();
        int32_t triangles = skin ? surface->triangleCount() : surface->uploadedTriangles();
        queues_.add({driver, 0, vertices, 0, triangles, &brushes[i], &brushes[i].renderState()});
    }
    return true;
}

void WorldRenderer::drawItems(Model& model, const RenderItem* items, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const RenderItem& item = items[i];
        // Without a texture in slot 0 the material is made of the fields before the slots.
        bool textured = item.brush->texture(0) != nullptr;
        RenderMaterial material;
        if (textured) material = materialOf(*item.brush, *item.state);
        // Textured items compare the whole material, and only when batching is on. Untextured
        // items compare the state prefix with the last one set, whether batching is on or not.
        bool sameMaterial = textured ? batching_ && materialCurrent_ && material == material_
                                     : materialKept_ && std::memcmp(item.state, &keptState_, kUntexturedFields) == 0;
        // Consecutive items of one driver mesh, material and transform draw as one call.
        bool joins = batching_ && sameMaterial && !batch_.empty() && batchMesh_ == item.mesh &&
                     (batchModel_ == &model || (batchModel_->worldSpace && model.worldSpace));
        if (!joins) {
            flushBatch();
            scene_.setWorldTransform(model.worldSpace ? Transform{} : model.renderTransform());
            if (!sameMaterial) {
                material_ = textured ? material : materialOf(*item.brush, *item.state);
                scene_.setRenderState(material_);
                materialCurrent_ = true;
                // Only an untextured state is kept, so after a textured state is set here, the
                // next untextured item sets its own.
                materialKept_ = !textured;
                if (materialKept_) std::memcpy(&keptState_, item.state, kUntexturedFields);
            }
            batchMesh_ = item.mesh;
            batchModel_ = &model;
        }
        batch_.push_back({item.firstVertex, item.vertexCount, item.firstTriangle, item.triangleCount});
        // Texture layers beyond the units in use: one more pass each.
        if (material_.stageCount > scene_.textureUnits()) {
            flushBatch();
            for (int32_t layer = scene_.textureUnits(); layer < material_.stageCount; ++layer) {
                scene_.setLayerPass(material_.stages[size_t(layer)]);
                scene_.draw(*item.mesh, item.firstVertex, item.vertexCount, item.firstTriangle, item.triangleCount);
            }
            scene_.endLayerPasses();
            // Layer passes change the device state, so the next item must set its material again.
            materialCurrent_ = false;
        }
    }
}

void WorldRenderer::flushBatch() {
    if (batch_.empty()) return;
    // A single range goes through draw and several go through drawBatch; either way it counts as
    // one draw call.
    if (batch_.size() == 1)
        scene_.draw(*batchMesh_, batch_[0].firstVertex, batch_[0].vertexCount, batch_[0].firstTriangle, batch_[0].triangleCount);
    else
        scene_.drawBatch(*batchMesh_, batch_.data(), batch_.size());
    batch_.clear();
}

}  // namespace tarsk
