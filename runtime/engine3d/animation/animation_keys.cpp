// Evaluating key maps, making controllers from the entities' own keys, and posing.
#include "runtime/engine3d/animation/animation_keys.h"

#include <cmath>

#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

using math3d::Quat;
using math3d::Vec3;

namespace {

Vec3 lerp(Vec3 a, Vec3 b, float f) { return a + (b - a) * f; }

template <class Value, class Blend>
Value valueAt(const std::map<int32_t, Value>& keys, float t, Value none, Blend blend) {
    if (keys.empty()) return none;
    // The integer part, kept inside int32_t (NaN counts as 0).
    int32_t k = t >= 2147483520.0f ? INT32_MAX : t > -2147483648.0f ? int32_t(t) : t <= 0 ? INT32_MIN : 0;
    // upper_bound finds the first key after k. With keys at 0 and 10 and t = 2.5, previous is 0,
    // next is 10 and f = (2.5 − 0) / 10 = 0.25.
    auto next = keys.upper_bound(k);
    if (next == keys.begin()) return next->second;
    if (next == keys.end()) return keys.rbegin()->second;
    auto previous = std::prev(next);
    float f = (t - float(previous->first)) / float(next->first - previous->first);
    return blend(previous->second, next->second, f);
}

}  // namespace

Quat keySlerp(Quat a, Quat b, float f) {
    float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // q and −q are the same rotation, so negating b makes the slerp take the shorter arc.
    if (d < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        d = -d;
    }
    float wa = 1 - f, wb = f;
    // For nearly equal quaternions sin(theta) is close to 0, so the plain linear weights 1 − f and
    // f are kept instead of dividing by it.
    if (d < 0.999999f) {
        float theta = std::acos(d), s = std::sin(theta);
        wa = std::sin((1 - f) * theta) / s;
        wb = std::sin(f * theta) / s;
    }
    return {a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb};
}

Vec3 positionAt(const AnimationKeys& keys, float t) { return valueAt(keys.positions, t, Vec3{}, lerp); }
Vec3 scaleAt(const AnimationKeys& keys, float t) { return valueAt(keys.scales, t, Vec3{1, 1, 1}, lerp); }
Quat rotationAt(const AnimationKeys& keys, float t) { return valueAt(keys.rotations, t, Quat{}, keySlerp); }

AnimationController* makeController(std::vector<Entity*> objects, int32_t frames) {
    auto* controller = new AnimationController;
    controller->sequenceLengths = {frames};
    controller->keys.emplace_back();
    for (Entity* e : objects) {
        ObjectEntity* object = e->asObject();
        // Moves the entity's own keys into sequence 0. Entities that are not objects get an empty
        // set, so keys[0] stays index-aligned with objects.
        controller->keys[0].push_back(object ? std::move(object->keys) : KeySet{});
        if (object) object->keys = {};
        controller->objects.emplace_back(e);
    }
    // There is one transition record per object, indexed like objects and each key set.
    controller->transitions.resize(objects.size());
    controller->length = frames;
    return controller;
}

void pose(AnimationController& controller, float t) {
    // at() throws for a sequence out of range. sets[i] relies on every sequence having one KeySet
    // per object.
    const std::vector<KeySet>& sets = controller.keys.at(size_t(controller.sequence));
    for (size_t i = 0; i < controller.objects.size(); ++i) {
        Entity* e = controller.objects[i].get();
        if (!e) continue;
        const AnimationKeys& keys = sets[i];
        if (!keys.positions.empty()) e->setLocalPosition(positionAt(keys, t));
        if (!keys.scales.empty()) e->setLocalScale(scaleAt(keys, t));
        if (!keys.rotations.empty()) e->setLocalRotation(rotationAt(keys, t));
    }
}

}  // namespace tarsk
