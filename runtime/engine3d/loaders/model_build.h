// Turning read model data into entities: textures through the texture path and cache,
// brushes, one Mesh (or Pivot for bones) per node with its geometry, names, local
// values and keys, and the animation controllers.
#pragma once

#include "runtime/engine3d/loaders/model_file.h"
#include "runtime/engine3d/world/entity.h"

namespace tarsk {

// The entity of model's root node with its subtree, an unregistered, hidden root.
Entity* buildModel(ModelFile& model, World& world);

}  // namespace tarsk
