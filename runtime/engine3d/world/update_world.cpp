#include "runtime/engine3d/world/update_world.h"

#include "runtime/engine3d/animation/animation_playback.h"
#include "runtime/engine3d/collide/sweep.h"
#include "runtime/engine3d/render/scene_context.h"
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/world/world_walk.h"

namespace tarsk {

// Each object's list is emptied at its own turn, so entries that an earlier sweep gave
// to a later object are gone by the end; disabled objects keep their lists.
void updateWorld(World& world, float elapsed) {
    stats3D()[0] = 0;
    CollisionTable& table = world.collisions;
    forEachEnabledObject(world, [&](ObjectEntity& object) { table.gather(&object, object.collisionType); });
    forEachEnabledObject(world, [&](ObjectEntity& object) {
        object.collisions.clear();
        if (object.animation) advanceAnimation(*object.animation, elapsed);
        object.animate(elapsed);
        if (object.collisionType) sweepObject(object, table);
        const math3d::Transform& now = object.worldTransform();
        // No time passed: no velocity rather than a division by zero.
        object.velocity = elapsed != 0 ? (now.t - object.previousWorldTransform.t) * (1 / elapsed) : math3d::Vec3{};
        object.previousWorldTransform = now;
    });
    table.releaseObjects();
}

}  // namespace tarsk
