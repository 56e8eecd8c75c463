// Loading a model file into entities: dispatch on the extension, the loader matrix,
// the texture path around the read, and collapsing a hierarchy into one Mesh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/engine3d/world/entity.h"

namespace tarsk {

// The whole file as bytes; false when it cannot be opened or read.
bool readFileBytes(const std::string& file, std::vector<uint8_t>& bytes);

// The root of the file's hierarchy (unregistered, hidden), or nullptr when the file
// cannot be loaded. flags: kLoadStatic, kLoadAnimationOnly.
Entity* loadModel(World& world, const std::string& file, int32_t flags);

// A new Mesh holding the geometry of root's subtree in root's parent space, children
// before parents; the subtree is destroyed.
Entity* collapseModel(World& world, Entity* root);

}  // namespace tarsk
