/*
 * Camera settings and frustum geometry. The setters for zoom, range and viewport only mark the
 * frustum stale. The next read of frustum width, height, frustum or projection rebuilds everything
 * through derive, which is why those readers are not const. The free helpers build inward planes
 * from corner points and test a point set or an oriented box for lying wholly behind one plane.
 * liveCamera turns a handle into a camera or raises a runtime error.
 */
#include "runtime/engine3d/render/camera.h"

#include <cmath>

#include "runtime/engine3d/world/world.h"
#include "runtime/host/runtime_error.h"

namespace tarsk {

using math3d::Vec3;

namespace {

// The plane through a, b and c, oriented so that inside lies on its inner side.
Plane3 planeThrough(Vec3 a, Vec3 b, Vec3 c, Vec3 inside) {
    // The winding of a, b and c only fixes a first guess at the normal. The inside point decides
    // its final sign, so callers need no consistent corner order.
    Vec3 n = math3d::normalized(math3d::cross(b - a, c - a));
    Plane3 plane{n, -math3d::dot(n, a)};
    // When the inside point falls behind, both the normal and d are negated so that it lies on the
    // inner side.
    if (math3d::dot(n, inside) + plane.d < 0) plane = {n * -1.0f, -plane.d};
    return plane;
}

void buildPlanes(Frustum& f) {
    const auto& p = f.points;
    Vec3 centre;
    // Only the eight corners are averaged, not the eye at point 8. Their mean lies inside the
    // convex frustum, so it orients every plane.
    for (int i = 0; i < 8; ++i) centre = centre + p[i];
    centre = centre * 0.125f;
    // Corners: 0 (-,+) 1 (+,+) 2 (+,-) 3 (-,-) in (x, y).
    f.planes[0] = planeThrough(p[0], p[1], p[2], centre);
    // Far plane from far corners 4 to 6. The next four are left (x -), right (x +), top (y +) and
    // bottom (y -), each built from two near corners and a far corner.
    f.planes[1] = planeThrough(p[4], p[5], p[6], centre);
    f.planes[2] = planeThrough(p[0], p[3], p[7], centre);
    f.planes[3] = planeThrough(p[1], p[2], p[6], centre);
    f.planes[4] = planeThrough(p[0], p[1], p[5], centre);
    f.planes[5] = planeThrough(p[3], p[2], p[6], centre);
}

}  // namespace

Frustum transformFrustum(const Frustum& frustum, const math3d::Transform& transform) {
    Frustum moved;
    // All 9 points move, the eye included, so the moved frustum keeps the same layout.
    for (size_t i = 0; i < moved.points.size(); ++i) moved.points[i] = math3d::applyPoint(transform, frustum.points[i]);
    buildPlanes(moved);
    return moved;
}

bool cornersOutside(const Frustum& frustum, const std::array<Vec3, 8>& corners) {
    for (const Plane3& plane : frustum.planes) {
        bool allBehind = true;
        for (const Vec3& c : corners) {
            // One corner on or inside a plane clears that plane. The set counts as outside only
            // when every corner is behind a single plane.
            if (math3d::dot(plane.n, c) + plane.d >= 0) {
                allBehind = false;
                break;
            }
        }
        if (allBehind) return true;
    }
    return false;
}

bool boxOutside(const Frustum& frustum, Vec3 centre, const std::array<Vec3, 3>& halfAxes) {
    // The farthest corner ahead of a plane is the centre plus each axis turned towards it.
    for (const Plane3& plane : frustum.planes) {
        // reach is how far the box extends towards the plane's normal. With half axes (1,0,0),
        // (0,2,0) and (0,0,3) and n = (0,0,1), reach is 3.
        float reach = std::fabs(math3d::dot(plane.n, halfAxes[0])) + std::fabs(math3d::dot(plane.n, halfAxes[1])) +
                      std::fabs(math3d::dot(plane.n, halfAxes[2]));
        // Even the box's most inward corner is behind this plane, so the whole box is.
        if (math3d::dot(plane.n, centre) + plane.d + reach < 0) return true;
    }
    return false;
}

Camera::Camera(World& world, Viewport viewport) : ObjectEntity(world), viewport_(viewport) {}

void Camera::setZoom(float zoom) {
    zoom_ = zoom;
    // Zoom sets the frustum width, so the derived values must be rebuilt before the next read.
    frustumValid_ = false;
}

void Camera::setRange(float near, float far) {
    near_ = near;
    far_ = far;
    frustumValid_ = false;
}

void Camera::setViewport(Viewport viewport) {
    viewport_ = viewport;
    frustumValid_ = false;
}

void Camera::derive() {
    // With near 1 and zoom 1 the width is 2, a half width of 1 at depth 1, which is a 90-degree
    // horizontal view.
    frustumWidth_ = 2 * near_ / zoom_;
    // An 800 by 600 viewport with width 2 gives height 1.5.
    frustumHeight_ = viewport_.width ? frustumWidth_ * float(viewport_.height) / float(viewport_.width) : frustumWidth_;
    // s scales the near corners out to the far plane along rays from the eye at the origin.
    float hw = frustumWidth_ / 2, hh = frustumHeight_ / 2, s = far_ / near_;
    auto& p = frustum_.points;
    p[0] = {-hw, hh, near_};
    p[1] = {hw, hh, near_};
    p[2] = {hw, -hh, near_};
    p[3] = {-hw, -hh, near_};
    for (int i = 0; i < 4; ++i) p[4 + i] = p[i] * s;
    p[8] = {0, 0, 0};
    buildPlanes(frustum_);
    frustumValid_ = true;
}

float Camera::frustumWidth() {
    if (!frustumValid_) derive();
    return frustumWidth_;
}

float Camera::frustumHeight() {
    if (!frustumValid_) derive();
    return frustumHeight_;
}

const Frustum& Camera::frustum() {
    if (!frustumValid_) derive();
    return frustum_;
}

Matrix4 Camera::projection() {
    if (!frustumValid_) derive();
    float n = near_, f = far_, w = frustumWidth_, h = frustumHeight_;
    Matrix4 m{};
    // Orthographic: x and y scale by the frustum size, and depth maps linearly from near to far
    // onto 0 to 1.
    if (projectionMode == 2) {
        m[0][0] = 2 / w;
        m[1][1] = 2 / h;
        m[2][2] = 1 / (f - n);
        m[3][2] = -n / (f - n);
        m[3][3] = 1;
    } else {
        m[0][0] = 2 * n / w;
        m[1][1] = 2 * n / h;
        // With w taken from z through m[2][3], depth after the divide is f(z - n)/((f - n)z). That
        // gives 0 at z = n and 1 at z = f.
        m[2][2] = f / (f - n);
        m[3][2] = -n * f / (f - n);
        m[2][3] = 1;
    }
    return m;
}

Camera* liveCamera(int32_t handle) {
    // Always checked: any other class read as a camera would touch unrelated memory.
    Camera* camera = liveEntity(handle)->asCamera();
    // liveEntity already reports a handle that does not exist, so this only reports an entity of
    // another class.
    if (!camera) runtimeError("Entity is not a camera");
    return camera;
}

}  // namespace tarsk
