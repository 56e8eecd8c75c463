// CreatePlane.
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/entities/entity_kind_checks.h"
#include "runtime/engine3d/entities/plane.h"

extern "C" int32_t _fcreateplane(int32_t segments, int32_t parent) {
    // Always checked: the driver mesh grows with the segment count.
    if (segments < 1 || segments > tarsk::Plane::kMaxSegments) tarsk::runtimeError("Illegal number of segments");
    return tarsk::createEntity(parent, [&](tarsk::World& world) { return new tarsk::Plane(world, segments); });
}

namespace tarsk {

void registerPlaneCommands(Registrar add) {
    add("%CreatePlane%segments=1%parent=0", reinterpret_cast<const void*>(_fcreateplane));
}

}  // namespace tarsk
