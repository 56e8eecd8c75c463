// The shared mesh builder's end step and geometry merging: builder vertices and
// brush-tagged triangles become surfaces, one per distinct brush in brush order, and
// whole geometries are appended without passing the 16-bit triangle indices.
#pragma once

#include <vector>

#include "runtime/engine3d/loaders/model_file.h"
#include "runtime/engine3d/mesh/mesh.h"

namespace tarsk {

// Ends a build state into target: bone weights normalized, then per brush (materials[m]
// for material m, the default brush for -1) the first equal surface of target or a new
// one gets the vertices in order of first use and the triangles. Triangles naming
// missing vertices are dropped; a surface that is full continues in a new one.
void endGeometry(ModelGeometry& geometry, const std::vector<Brush>& materials, MeshGeometry& target);

// Appends source to dest, each surface into the first equal dest surface with room for
// it, else a new one.
void mergeGeometry(const MeshGeometry& source, MeshGeometry& dest);

}  // namespace tarsk
