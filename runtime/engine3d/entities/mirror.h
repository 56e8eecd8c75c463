// Mirror: an object whose local plane y = 0 reflects every camera's view.
#pragma once

#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

class Mirror final : public ObjectEntity {
public:
    explicit Mirror(World& world) : ObjectEntity(world) {}
    Entity* clone() const override;
    Mirror* asMirror() override { return this; }

    // A view transform reflected through the mirror's plane (its render transform's
    // local y = 0); the result has the other handedness.
    math3d::Transform reflect(const math3d::Transform& view) const;

private:
    Mirror(const Mirror& source, World& world) : ObjectEntity(source, world) {}
};

// The reflection through the plane y = 0 of the space placed by plane.
math3d::Transform reflectionThrough(const math3d::Transform& plane);

}  // namespace tarsk
