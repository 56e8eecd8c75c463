/*
 * Runs picks and line-of-sight tests over the world's enabled objects through sweepObjectGeometry.
 * pick passes one record from object to object, so each test starts from the best contact kept so
 * far, and pick copies the outcome into world.pick. entityVisible stops testing as soon as one
 * obscurer blocks.
 */
#include "runtime/engine3d/pick/pick.h"

#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/pick/pick_geometry.h"
#include "runtime/engine3d/pick/swept_sphere.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/engine3d/world/world_walk.h"

namespace tarsk {

Entity* pick(World& world, const SweptSphere& line) {
    PickResult& result = world.pick;
    CollisionRecord record;
    // Seeding with the previous normal leaves it unchanged when nothing is hit.
    record.normal = result.normal;
    Entity* picked = nullptr;
    forEachEnabledObject(world, [&](ObjectEntity& object) {
        // Surface and triangle belong to the contact that is kept, so a nearer sphere
        // or box drops those of a polygon behind it.
        CollisionRecord trial = record;
        trial.surface = nullptr;
        trial.triangle = -1;
        if (sweepObjectGeometry(object, object.pickGeometry, object.worldTransform(), line, trial)) {
            record = trial;
            picked = &object;
        }
    });
    result.entity = picked;
    result.time = record.time;
    result.normal = record.normal;
    result.surface = record.surface;
    result.triangle = record.triangle;
    // The sphere's centre at the contact time, moved back by the radius along the normal. Origin
    // 0, direction (10,0,0), time 0.5, normal (−1,0,0) and radius 1 give (6,0,0).
    if (picked) result.point = line.origin + line.direction * record.time - record.normal * line.radius;
    return picked;
}

bool entityVisible(World& world, Entity& source, Entity& destination) {
    math3d::Vec3 from = source.worldTransform().t;
    // A zero radius makes the sweep a plain line.
    SweptSphere line{from, destination.worldTransform().t - from, 0};
    CollisionRecord record;
    bool blocked = false;
    forEachEnabledObject(world, [&](ObjectEntity& object) {
        if (blocked || &object == &source || &object == &destination || !object.obscurer) return;
        blocked = sweepObjectGeometry(object, object.pickGeometry, object.worldTransform(), line, record);
    });
    return !blocked;
}

}  // namespace tarsk
