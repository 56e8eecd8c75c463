// Building the entities of read model data.
#include "runtime/engine3d/loaders/model_build.h"

#include <memory>

#include "runtime/engine3d/animation/skin.h"
#include "runtime/engine3d/loaders/mesh_builder.h"
#include "runtime/engine3d/mesh/mesh_editing.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

namespace {

// Loaded once per load on first use; the brushes keep their own references.
class TextureSet {
public:
    // Keeps a reference to the model's texture list, so the set must not outlive it. loaded_
    // starts with one null slot per texture. A slot stays null until a load succeeds, so a failed
    // texture is tried again on each later get.
    explicit TextureSet(const std::vector<ModelTexture>& textures) : textures_(textures), loaded_(textures.size()) {}
    TextureSet(const TextureSet&) = delete;
    TextureSet& operator=(const TextureSet&) = delete;
    // Releases only the references this set took. Slots that were never loaded, or whose load
    // failed, are null and are skipped.
    ~TextureSet() {
        for (TextureRep* rep : loaded_)
            if (rep) rep->release();
    }

    TextureRep* get(int32_t index) {
        // index must name an entry of the texture list. The readers store only indices checked
        // against it, and a texture shared by several materials is loaded once.
        if (!loaded_[size_t(index)]) loaded_[size_t(index)] = load(textures_[size_t(index)]);
        return loaded_[size_t(index)];
    }

private:
    static TextureRep* load(const ModelTexture& t) {
        TextureRep* rep = loadTexture(t.file, t.flags);
        // Unstyled entries keep whatever loadTexture gives them, and a failed load returns null
        // with no settings applied.
        if (!rep || !t.styled) return rep;
        rep->setBlend(t.blend);
        rep->setCoordinateSet(t.coordinateSet);
        // The stored values are taken as they stand: the setters invert what the commands give.
        if (t.offset[0] != 0 || t.offset[1] != 0) rep->setOffset(-t.offset[0], -t.offset[1]);
        // Settings equal to the identity are skipped. A stored scale of (2, 0.5) is set as (0.5,
        // 2).
        if (t.scale[0] != 1 || t.scale[1] != 1) rep->setScale(1 / t.scale[0], 1 / t.scale[1]);
        // The stored rotation is in radians, and the setter gets negated degrees. For example, a
        // quarter turn becomes -90.
        if (t.rotation != 0) rep->setRotation(-math3d::degrees(t.rotation));
        return rep;
    }

    const std::vector<ModelTexture>& textures_;
    // One slot per texture, null until loaded. Each non-null slot holds one reference that the
    // destructor releases.
    std::vector<TextureRep*> loaded_;
};

// Makes one brush per material in material order, so a material index (a triangle's material, a
// node's paint) is also a brush index. The texture set lives only for this call.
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
        // Negative slots stay empty, and only textures a material names are ever loaded.
        for (int32_t slot = 0; slot < kBrushSlots; ++slot)
            if (m.textures[slot] >= 0) b.setTexture(slot, textures.get(m.textures[slot]), 0);
        brushes.push_back(b);
    }
    return brushes;
}

// Without a bone list, the controller covers the owner's whole subtree. With one, it covers the
// owner first, then each listed bone that has an entity, in list order. Bones outside the built
// subtree have no entity and are left out.
void giveController(const ModelNode& node, std::vector<Entity*>& entities, Entity* owner) {
    std::vector<Entity*> objects;
    if (node.bones.empty()) {
        forEachInSubtree(owner, [&](Entity* e) { objects.push_back(e); });
    } else {
        objects.push_back(owner);
        for (int32_t bone : node.bones)
            if (entities[size_t(bone)]) objects.push_back(entities[size_t(bone)]);
    }
    owner->asObject()->animation.reset(makeController(objects, node.controllerFrames));
    Mesh* mesh = owner->asModel() ? owner->asModel()->asMesh() : nullptr;
    // Only a mesh with bones gets a skin. Its bone list is the same object list the controller
    // got, so bone 0 is the mesh itself.
    if (node.bones.empty() || !mesh) return;
    // Bind matrices: each entry's world transform inverted now.
    std::vector<EntityRef> bones;
    std::vector<math3d::Transform> bind;
    for (Entity* e : objects) {
        bones.emplace_back(e);
        // This runs in buildModel's second pass, after every entity has its parent and local
        // values. That makes each world transform final when it is inverted here.
        bind.push_back(math3d::inverse(e->worldTransform()));
    }
    mesh->setSkin(std::make_unique<Skin>(std::move(bones), std::move(bind)));
}

// A .x skin: the vertices are in the mesh's own space, so its entry binds with the
// identity; each bone binds with the file's offset matrix.
void giveSkin(const ModelNode& node, std::vector<Entity*>& entities, Mesh& mesh) {
    // Bone 0 is the mesh with the identity bind, matching vertex bone index 0. File bones follow
    // at 1, 2 ... in skin order. An unresolved bone (node -1), or one outside the built subtree,
    // is held as a null reference so later indices keep their places.
    std::vector<EntityRef> bones{EntityRef(&mesh)};
    std::vector<math3d::Transform> bind{math3d::Transform{}};
    for (const ModelSkinBone& bone : node.skin) {
        bones.emplace_back(bone.node >= 0 ? entities[size_t(bone.node)] : nullptr);
        bind.push_back(bone.offset);
    }
    mesh.setSkin(std::make_unique<Skin>(std::move(bones), std::move(bind)));
}

}  // namespace

// Works in two passes over the root's subtree in pre-order. The first makes an entity per node and
// sets its name, local values, parent, keys, geometry and paint. The second adds controllers and
// skins, which need every entity to exist and its world transform to be final. Nodes not under the
// root stay null in entities.
Entity* buildModel(ModelFile& model, World& world) {
    std::vector<Brush> brushes = makeBrushes(model);
    std::vector<Entity*> entities(model.nodes.size(), nullptr);
    std::vector<int32_t> order, pending{model.root};
    while (!pending.empty()) {  // pre-order, children in their order
        int32_t index = pending.back();
        pending.pop_back();
        order.push_back(index);
        const ModelNode& node = model.nodes[size_t(index)];
        // Children are pushed in reverse so the first child pops first. For children [3, 4], 4 and
        // then 3 are pushed, and 3 is visited next.
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) pending.push_back(*child);

        ModelNode& n = model.nodes[size_t(index)];
        // Nodes that are not pivots become Meshes, even with no geometry.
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
        // Pre-order makes each parent before its children, so entities[n.parent] is already set.
        // The root is left unparented even when its node has a parent.
        if (n.parent >= 0 && index != model.root) e->setParent(entities[size_t(n.parent)]);
        // The keys are moved out of the model, which is why the model is taken non-const.
        e->keys = KeySet(std::move(n.keys));
        Mesh* mesh = e->asModel() ? e->asModel()->asMesh() : nullptr;
        if (!mesh) continue;
        for (ModelGeometry& g : n.geometry) {
            // Build states are ended into the mesh in node order, each triangle's material
            // choosing its brush.
            endGeometry(g, brushes, mesh->geometry());
            if (g.updateNormals) updateNormals(mesh->geometry());
        }
        if (n.paint >= 0) {
            mesh->brush = brushes[size_t(n.paint)];
            mesh->brushChanged = true;
        }
    }
    for (int32_t index : order) {
        const ModelNode& node = model.nodes[size_t(index)];
        // A frame count of 0 still makes a controller; only -1 means none.
        if (node.controllerFrames >= 0) giveController(node, entities, entities[size_t(index)]);
        Mesh* mesh = entities[size_t(index)]->asModel() ? entities[size_t(index)]->asModel()->asMesh() : nullptr;
        if (!node.skin.empty() && mesh) giveSkin(node, entities, *mesh);
    }
    return entities[size_t(model.root)];
}

}  // namespace tarsk
