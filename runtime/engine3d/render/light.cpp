/*
 * Builds and updates the fixed-function light record a light entity carries: its type at creation,
 * its position and direction from the render transform at each render, its cone angles in radians,
 * and the checked handle lookup.
 */
#include "runtime/engine3d/render/light.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "runtime/engine3d/world/world.h"
#include "runtime/host/runtime_error.h"

namespace tarsk {

float maximumLightRange() { return std::sqrt(FLT_MAX); }

Light::Light(World& world, int32_t type) : ObjectEntity(world) {
    record.type = type == 2 ? LightType::Point : type == 3 ? LightType::Spot : LightType::Directional;
}

bool Light::beginRender(float tween) {
    ObjectEntity::beginRender(tween);
    record.position = renderTransform().t;
    record.direction = renderTransform().m.k;
    return true;
}

void Light::setConeAngles(float innerDegrees, float outerDegrees) {
    float inner = std::clamp(innerDegrees * math3d::kDegreesToRadians, 0.0f, math3d::kPi);
    record.theta = inner;
    // The outer angle never falls below the inner one: inner 200 and outer 30 give theta and phi
    // both equal to pi.
    record.phi = std::clamp(outerDegrees * math3d::kDegreesToRadians, inner, math3d::kPi);
}

Light* liveLight(int32_t handle) {
    // Always checked: any other class read as a light would touch unrelated memory.
    Light* light = liveEntity(handle)->asLight();
    if (!light) runtimeError("Entity is not a light");
    return light;
}

}  // namespace tarsk
