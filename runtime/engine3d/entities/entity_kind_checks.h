// The checks and the creation sequence the commands of the entity kinds share: a new
// entity made in the open world under an optional parent, and the kind checks
// ("Entity does not exist", "Entity is not a model", then the kind's own message).
#pragma once

#include <cstdint>

#include "runtime/engine3d/world/entity_lifecycle.h"
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"

namespace tarsk {

// make(world) builds the entity once the world and the parent passed their checks.
template <class Make>
int32_t createEntity(int32_t parent, Make make) {
    World& world = requireWorld();
    Entity* parentEntity = parent ? liveEntity(parent, "Parent entity does not exist") : nullptr;
    return handleOf(finishCreation(make(world), parentEntity));
}

// The model of a handle as a kind (asKind). Checked always, since a handle of another
// kind would be read as the wrong record.
template <class Kind>
Kind& modelOfKind(int32_t handle, Kind* (Model::*asKind)(), const char* message) {
    Model* model = liveEntity(handle)->asModel();
    if (!model) runtimeError("Entity is not a model");
    Kind* kind = (model->*asKind)();
    if (!kind) runtimeError(message);
    return *kind;
}

}  // namespace tarsk
