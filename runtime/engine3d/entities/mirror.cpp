/*
 * Reflects a view through the mirror's local plane y = 0: the plane's inverse, a flip of y and the
 * plane itself are composed, and that result is composed with the view.
 */
#include "runtime/engine3d/entities/mirror.h"

namespace tarsk {

using math3d::Transform;

Entity* Mirror::clone() const { return new Mirror(*this, world()); }

Transform reflectionThrough(const Transform& plane) {
    Transform flipY;
    flipY.m.j = {0, -1, 0};
    return math3d::compose(plane, math3d::compose(flipY, math3d::inverse(plane)));
}

Transform Mirror::reflect(const Transform& view) const {
    return math3d::compose(reflectionThrough(renderTransform()), view);
}

}  // namespace tarsk
