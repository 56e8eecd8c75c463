/*
 * Chooses one object's pick test by geometry kind: 1 a sphere of radius collisionRadii.x at the
 * placement's position, 2 the object's own polygon collide, 3 its box in the unscaled frame; other
 * kinds never hit.
 */
#include "runtime/engine3d/pick/pick_geometry.h"

#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/pick/swept_sphere.h"

namespace tarsk {

bool sweepObjectGeometry(ObjectEntity& object, int32_t geometry, const math3d::Transform& placement,
                         const SweptSphere& line, CollisionRecord& record) {
    switch (geometry) {
        case 1: return sweepSphere(line, placement.t, object.collisionRadii.x, record);
        case 2: return object.collide(line, placement, record);
        case 3: return sweepBox(line, unscaledFrame(placement), object.collisionBoxMin, object.collisionBoxMax, record);
        default: return false;
    }
}

}  // namespace tarsk
