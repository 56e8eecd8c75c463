/*
 * Runs the steps shared by commands that make entities: finishing a new entity by parenting and
 * showing it, deep-copying a hierarchy, and searching a subtree by name. copySubtree returns an
 * unparented root, which callers then pass to finishCreation.
 */
#include "runtime/engine3d/world/entity_lifecycle.h"

#include <deque>
#include <unordered_map>
#include <utility>

#include "runtime/engine3d/animation/animation_copy.h"
#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

Entity* finishCreation(Entity* entity, Entity* parent) {
    if (parent) entity->setParent(parent);
    // Every entity of the subtree is shown, not only the new root, so hidden children of a copied
    // source come out visible.
    forEachInSubtree(entity, [](Entity* e) {
        e->setVisible(true);
        e->setEnabled(true);
        if (ObjectEntity* object = e->asObject()) object->resetCollisionState();
    });
    return entity;
}

Entity* copySubtree(const Entity* source) {
    Entity* copy = source->clone();
    // copyOf maps each source entity to its copy. It is complete only after the walk, which is why
    // animations are retargeted in a second pass.
    std::unordered_map<const Entity*, Entity*> copyOf{{source, copy}};
    // Breadth-first: each copied parent receives its children in source order.
    std::deque<std::pair<const Entity*, Entity*>> pending{{source, copy}};
    while (!pending.empty()) {
        auto [from, to] = pending.front();
        pending.pop_front();
        for (Entity* child = from->firstChild(); child; child = child->nextSibling()) {
            Entity* childCopy = child->clone();
            // setParent appends at the tail, so walking the source children in list order keeps
            // their order in the copy.
            childCopy->setParent(to);
            copyOf.emplace(child, childCopy);
            pending.emplace_back(child, childCopy);
        }
    }
    for (auto& [from, to] : copyOf) retargetCopiedAnimation(*to, copyOf);
    return copy;
}

Entity* findInSubtree(Entity* root, std::string_view name) {
    for (Entity* e = root; e; e = nextInPreorder(e, root))
        if (e->name() == name) return e;
    return nullptr;
}

}  // namespace tarsk
