// The 44-byte vertex of driver meshes, for the classes that write their geometry per view.
#pragma once

#include <cstdint>

#include "runtime/engine3d/world/math3d.h"
#include "runtime/graphics/gl/gx_mesh.h"

namespace tarsk {

inline constexpr uint32_t kDriverOpaqueWhite = 0xFFFFFFFFu;

struct DriverVertex {
    math3d::Vec3 position;
    math3d::Vec3 normal;
    uint32_t color = kDriverOpaqueWhite;
    float coords[2][2] = {};  // [set][u, v]

    // Both coordinate sets (u, v).
    void setCoords(float u, float v) {
        coords[0][0] = coords[1][0] = u;
        coords[0][1] = coords[1][1] = v;
    }
};
static_assert(sizeof(DriverVertex) == gxMesh::kVertexBytes);

}  // namespace tarsk
