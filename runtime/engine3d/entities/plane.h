// Plane: the infinite plane y = 0 of its local space, seen from above only. Each view
// writes the part of it inside the view (cells of a grid over the far rectangle, clipped
// at the horizon and projected from the eye onto the plane) into a driver mesh shared by
// the plane's copies. It collides as the local plane y = radius.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

class gxMesh;

class Plane final : public Model {
public:
    static constexpr int32_t kMaxSegments = 20;
    // The grid over the far rectangle holds at most this many cells per side.
    static constexpr int32_t kMaxGridSegments = 16;

    Plane(World& world, int32_t segments);
    ~Plane() override;
    // Shares the record.
    Entity* clone() const override;
    Plane* asPlane() override { return this; }
    bool collide(const SweptSphere& line, const math3d::Transform& placement, CollisionRecord& record) override;
    bool prepareView(const RenderView& view, RenderQueues& queues) override;

    int32_t segments() const;

private:
    struct Shared;
    Plane(const Plane& source, World& world);
    Shared* shared_;
};

}  // namespace tarsk
