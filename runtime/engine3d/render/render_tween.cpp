// Capture and begin render of objects: the render transform, interpolated between the
// captured and the current local values for tweening.
#include <cmath>

#include "runtime/engine3d/entities/entity_sound.h"
#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

using math3d::Quat;
using math3d::Vec3;

namespace {

Vec3 lerp(Vec3 from, Vec3 to, float t) { return from + (to - from) * t; }

Quat slerp(Quat from, Quat to, float t) {
    // When the dot product is negative, negating from gives the same rotation and makes the blend
    // take the shorter arc.
    float d = from.w * to.w + from.x * to.x + from.y * to.y + from.z * to.z;
    if (d < 0) {
        from = {-from.w, -from.x, -from.y, -from.z};
        d = -d;
    }
    float a = 1 - t, b = t;
    // Nearly equal rotations keep the plain linear weights, because sin(theta) would be close to
    // zero as a divisor.
    if (d < 1 - 1e-6f) {
        float theta = std::acos(d), s = std::sin(theta);
        a = std::sin((1 - t) * theta) / s;
        b = std::sin(t * theta) / s;
    }
    return {a * from.w + b * to.w, a * from.x + b * to.x, a * from.y + b * to.y, a * from.z + b * to.z};
}

}  // namespace

void ObjectEntity::capture() {
    capturedPosition = localPosition();
    capturedScale = localScale();
    capturedRotation = localRotation();
    captured = true;
}

bool ObjectEntity::beginRender(float tween) {
    updateEmittedChannels(*this);
    // When untweened, or when never captured, the current world transform is used as it is.
    if (tween == 1 || !captured) {
        renderTransform_ = worldTransform();
        return true;
    }
    Vec3 position = lerp(capturedPosition, localPosition(), tween);
    Vec3 scale = lerp(capturedScale, localScale(), tween);
    // Normalised because the linear fallback weights do not keep unit length.
    math3d::Matrix3 axes = math3d::rotationAxes(math3d::normalized(slerp(capturedRotation, localRotation(), tween)));
    math3d::Transform local{{axes.i * scale.x, axes.j * scale.y, axes.k * scale.z}, position};
    ObjectEntity* parent = this->parent() ? this->parent()->asObject() : nullptr;
    // Composes with the parent's render transform as it currently stands, so the parent's
    // beginRender must run first in the same render for both to share the tween.
    renderTransform_ = parent ? math3d::compose(parent->renderTransform(), local) : local;
    return true;
}

}  // namespace tarsk
