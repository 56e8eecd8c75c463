// The loader matrix table: per file extension (exact text), the linear map from a
// format's coordinates onto the engine's, kept with the 3D world.
#pragma once

#include <map>
#include <string>

#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

using LoaderMatrixTable = std::map<std::string, math3d::Transform>;

// "x" as read; "3ds" with y and z swapped.
inline LoaderMatrixTable defaultLoaderMatrices() {
    return {{"x", math3d::Transform{}}, {"3ds", math3d::Transform{{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {}}}};
}

}  // namespace tarsk
