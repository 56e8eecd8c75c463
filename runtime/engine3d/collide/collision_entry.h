// One contact as one party of it sees it.
#pragma once

#include <cstdint>

#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

class Entity;
class MeshSurface;

struct CollisionEntry {
    Entity* entity;       // the other party (it may be freed since)
    math3d::Vec3 point;   // on the other party's surface, in world units
    float time;           // fraction of the sweep step
    math3d::Vec3 normal;  // facing the moving entity
    MeshSurface* surface; // polygon contacts only, else nullptr
    int32_t triangle;     // within surface, else -1
};

}  // namespace tarsk
