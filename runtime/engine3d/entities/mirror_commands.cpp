// CreateMirror.
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/entities/entity_kind_checks.h"
#include "runtime/engine3d/entities/mirror.h"

// Hands createEntity a factory that makes a Mirror in the world it is given; parent passes through
// unchanged.
extern "C" int32_t _fcreatemirror(int32_t parent) {
    return tarsk::createEntity(parent, [](tarsk::World& world) { return new tarsk::Mirror(world); });
}

namespace tarsk {

void registerMirrorCommands(Registrar add) {
    // parent defaults to 0.
    add("%CreateMirror%parent=0", reinterpret_cast<const void*>(_fcreatemirror));
}

}  // namespace tarsk
