/*
 * Repoints one copied entity's controller objects and skin bones at their copies through copyOf. A
 * controller object with no copy becomes an empty reference, so the copy leaves it alone. A bone
 * with no copy keeps its original.
 */
#include "runtime/engine3d/animation/animation_copy.h"

#include "runtime/engine3d/animation/skin.h"
#include "runtime/engine3d/mesh/mesh.h"

namespace tarsk {

void retargetCopiedAnimation(Entity& copy, const std::unordered_map<const Entity*, Entity*>& copyOf) {
    ObjectEntity* object = copy.asObject();
    if (!object) return;
    if (object->animation)
        for (EntityRef& ref : object->animation->objects) {
            auto found = copyOf.find(ref.get());
            ref = found == copyOf.end() ? EntityRef() : EntityRef(found->second);
        }
    Mesh* mesh = copy.asModel() ? copy.asModel()->asMesh() : nullptr;
    if (Skin* skin = mesh ? mesh->skin() : nullptr)
        for (EntityRef& bone : skin->bones())
            if (auto found = copyOf.find(bone.get()); found != copyOf.end()) bone = EntityRef(found->second);
}

}  // namespace tarsk
