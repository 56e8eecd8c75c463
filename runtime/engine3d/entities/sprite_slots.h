// The driver mesh every sprite of a world draws from: 4 vertices and 2 triangles per
// slot. Slots come from a free stack that grows by 256 numbers at a time (the driver
// mesh is then made anew at the next draw); the mesh goes when the last slot is freed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/engine3d/entities/driver_vertex.h"

namespace tarsk {

class gxDisplay;
class gxMesh;
struct World;

class SpriteSlots {
public:
    static constexpr int32_t kGrowth = 256;

    // A slot of the world's sprite mesh (made with the world's first sprite).
    static int32_t take(World& world);
    // Returns a slot; the last one frees the mesh and the slot record.
    static void release(World& world, int32_t slot);

    int32_t total() const { return total_; }
    // Writes a slot's quad (triangles (0, 1, 2), (0, 2, 3), or (0, 2, 1), (0, 3, 2)
    // turned round) into the driver mesh, made on display when missing or too small;
    // nullptr when no mesh can be made.
    gxMesh* write(gxDisplay& display, int32_t slot, const DriverVertex (&quad)[4], bool turned);

    ~SpriteSlots();

private:
    std::vector<int32_t> free_;
    int32_t total_ = 0;
    std::shared_ptr<gxMesh> mesh_;
    std::vector<uint8_t> turned_;  // per slot: the triangles in the mesh are turned round
};

}  // namespace tarsk
