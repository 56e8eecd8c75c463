/*
 * Converts between world space and a camera's viewport in both directions, and tests entities
 * against the camera's view volume. The line and projection functions rebuild near-plane offsets
 * from the camera's frustum width and height, which the camera derives lazily on first read. They
 * pick orthographic or perspective geometry by the projection mode. The view test moves points
 * into camera space, where the camera keeps its frustum, and hands them to the frustum's plane
 * check.
 */
#include "runtime/engine3d/pick/projection.h"

#include <array>

#include "runtime/engine3d/render/camera.h"
#include "runtime/engine3d/mesh/mesh.h"

namespace tarsk {

using namespace math3d;

namespace {

// Camera::projection also treats this mode as orthographic; every other mode, 0 included, takes
// the perspective path here.
constexpr int32_t kOrthographic = 2;

}  // namespace

SweptSphere cameraLineThrough(Camera& camera, float viewportX, float viewportY) {
    const Viewport& viewport = camera.viewport();
    // a and b are the pixel's offset from the viewport centre on the near plane, with y flipped
    // because viewport rows grow downward. On an 800-wide viewport with frustum width 2, x = 600
    // gives (0.75 - 0.5) * 2 = 0.5.
    float a = (viewportX / float(viewport.width) - 0.5f) * camera.frustumWidth();
    float b = camera.frustumHeight() * (0.5f - viewportY / float(viewport.height));
    float near = camera.rangeNear(), far = camera.rangeFar();
    const Transform& world = camera.worldTransform();
    Vec3 origin, end;
    if (camera.projectionMode == kOrthographic) {
        origin = applyPoint(world, {a, b, 0});
        end = applyPoint(world, {a, b, far});
    } else {
        origin = world.t;
        // By similar triangles the near-plane offset grows to the far plane: with near 1 and far
        // 1000, a = 0.5 becomes 500 at depth 1000.
        end = applyPoint(world, {a * far / near, b * far / near, far});
    }
    // The direction spans the whole segment, so hit times are fractions of it; radius 0 makes it a
    // plain line.
    return {origin, end - origin, 0};
}

Vec3 projectToViewport(Camera& camera, Vec3 world) {
    Vec3 v = applyPoint(inverse(camera.worldTransform()), world);
    const Viewport& viewport = camera.viewport();
    float vw = float(viewport.width), vh = float(viewport.height);
    float fw = camera.frustumWidth(), fh = camera.frustumHeight(), near = camera.rangeNear();
    // Depth is ignored here, so a point behind an orthographic camera still maps to a pixel.
    if (camera.projectionMode == kOrthographic) return {(v.x / fw + 0.5f) * vw, (0.5f - v.y / fh) * vh, near};
    // The negated test also turns away a NaN depth.
    if (!(v.z > 0 && v.z <= camera.rangeFar())) return {};
    // Dividing by depth brings the point back onto the near plane, which is the reverse of the
    // mapping in cameraLineThrough.
    return {(near * v.x / v.z / fw + 0.5f) * vw, (0.5f - near * v.y / v.z / fh) * vh, near};
}

bool entityInView(Entity& entity, Camera& camera) {
    const Transform& world = entity.worldTransform();
    Transform toCamera = inverse(camera.worldTransform());
    std::array<Vec3, 8> points;
    // Only a model that is also a mesh contributes its bounding box; any other entity counts as
    // its position repeated eight times.
    Mesh* mesh = entity.asModel() ? entity.asModel()->asMesh() : nullptr;
    if (mesh) {
        const Box3& box = mesh->geometry().bounds();
        for (int c = 0; c < 8; ++c) {
            Vec3 corner{c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y, c & 4 ? box.max.z : box.min.z};
            points[size_t(c)] = applyPoint(toCamera, applyPoint(world, corner));
        }
    } else {
        points.fill(applyPoint(toCamera, world.t));
    }
    return !cornersOutside(camera.frustum(), points);
}

}  // namespace tarsk
