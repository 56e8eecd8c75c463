// Building the entities of read model data.
#include "runtime/engine3d/loaders/model_build.h"

#include <memory>

#include "runtime/engine3d/loaders/mesh_builder.h"
#include "runtime/engine3d/mesh/mesh_editing.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

namespace {

// Loaded once per load on first use; the brushes keep their own references.
class TextureSet {
public:
    explicit TextureSet(const std::vector<ModelTexture>& textures) : textures_(textures), loaded_(textures.size()) {}
    TextureSet(const TextureSet&) = delete;
    TextureSet& operator=(const TextureSet&) = delete;
    ~TextureSet() {
        for (TextureRep* rep : loaded_)
            if (rep) rep->release();
    }

    TextureRep* get(int32_t index) {
        if (!loaded_[size_t(index)]) loaded_[size_t(index)] = load(textures_[size_t(index)]);
        return loaded_[size_t(index)];
    }

private:
    static TextureRep* load(const ModelTexture& t) {
        TextureRep* rep = loadTexture(t.file, t.flags);
        if (!rep || !t.styled) return rep;
        rep->setBlend(t.blend);
        rep->setCoordinateSet(t.coordinateSet);
        // The stored values are taken as they stand: the setters invert what the commands give.
        if (t.offset[0] != 0 || t.offset[1] != 0) rep->setOffset(-t.offset[0], -t.offset[1]);
        if (t.scale[0] != 1 || t.scale[1] != 1) rep->setScale(1 / t.scale[0], 1 / t.scale[1]);
        if (t.rotation != 0) rep->setRotation(-math3d::degrees(t.rotation));
        return rep;
    }

    const std::vector<ModelTexture>& textures_;
    std::vector<TextureRep*> loaded_;
};

std::vector<Brush> makeBrushes(const ModelFile& model) {
    TextureSet textures(model.textures);
    std::vector<Brush> brushes;
    for (const ModelMaterial& m : model.materials) {
        Brush b;
        b.setColor(m.red, m.green, m.blue);
        b.setAlpha(m.alpha);
        b.setShininess(m.shininess);
        b.setBlend(m.blend);
        b.setFX(m.fx);
        for (int32_t slot = 0; slot < kBrushSlots; ++slot)
            if (m.textures[slot] >= 0) b.setTexture(slot, textures.get(m.textures[slot]), 0);
        brushes.push_back(b);
    }
    return brushes;
}

void giveController(const ModelNode& node, std::vector<Entity*>& entities, Entity* owner) {
    std::vector<Entity*> objects;
    if (node.bones.empty()) {
        forEachInSubtree(owner, [&](Entity* e) { objects.push_back(e); });
    } else {
        objects.push_back(owner);
        for (int32_t bone : node.bones)
            if (entities[size_t(bone)]) objects.push_back(entities[size_t(bone)]);
    }
    std::shared_ptr<AnimationController> controller(makeController(objects, node.controllerFrames));
    if (!node.bones.empty()) {
        controller->skinned = true;
        for (Entity* e : objects) controller->bindMatrices.push_back(math3d::inverse(e->worldTransform()));
    }
    owner->asObject()->animation = std::move(controller);
}

}  // namespace

Entity* buildModel(ModelFile& model, World& world) {
    std::vector<Brush> brushes = makeBrushes(model);
    std::vector<Entity*> entities(model.nodes.size(), nullptr);
    std::vector<int32_t> order, pending{model.root};
    while (!pending.empty()) {  // pre-order, children in their order
        int32_t index = pending.back();
        pending.pop_back();
        order.push_back(index);
        const ModelNode& node = model.nodes[size_t(index)];
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) pending.push_back(*child);

        ModelNode& n = model.nodes[size_t(index)];
        ObjectEntity* e = n.pivot ? static_cast<ObjectEntity*>(new Pivot(world)) : new Mesh(world);
        entities[size_t(index)] = e;
        e->setName(n.name);
        if (n.parts) {
            e->setLocalPosition(n.localParts.position);
            e->setLocalScale(n.localParts.scale);
            e->setLocalRotation(n.localParts.rotation);
        } else {
            e->setLocalTransform(n.local);
        }
        if (n.parent >= 0 && index != model.root) e->setParent(entities[size_t(n.parent)]);
        e->keys = std::move(n.keys);
        Mesh* mesh = e->asModel() ? e->asModel()->asMesh() : nullptr;
        if (!mesh) continue;
        for (ModelGeometry& g : n.geometry) {
            endGeometry(g, brushes, mesh->geometry());
            if (g.updateNormals) updateNormals(mesh->geometry());
        }
        if (n.paint >= 0) {
            mesh->brush = brushes[size_t(n.paint)];
            mesh->brushChanged = true;
        }
    }
    for (int32_t index : order)
        if (model.nodes[size_t(index)].controllerFrames >= 0)
            giveController(model.nodes[size_t(index)], entities, entities[size_t(index)]);
    return entities[size_t(model.root)];
}

}  // namespace tarsk
