// Pointing the controller and skin of an entity copied with its hierarchy (CopyEntity)
// at the copies of the objects they animate, so that the copy never moves the original.
#pragma once

#include <unordered_map>

#include "runtime/engine3d/world/entity.h"

namespace tarsk {

// copyOf maps each entity of the copied subtree to its copy. The controller's objects
// outside the subtree are left out (the copy must not move them); skin bones outside it
// stay shared, so a copied mesh may follow the original's skeleton.
void retargetCopiedAnimation(Entity& copy, const std::unordered_map<const Entity*, Entity*>& copyOf);

}  // namespace tarsk
