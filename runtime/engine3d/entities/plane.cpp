/*
 * Draws and collides an infinite ground plane whose state lives in one reference-counted Shared
 * record: the driver mesh, the scratch vertex and index arrays and the segment count. Each
 * prepareView rebuilds the visible part from the current frustum and rewrites the whole mesh, so
 * the arrays hold only the last view's geometry. Copies made by clone raise the count, and the
 * last one destroyed drops the mesh from its display.
 */
#include "runtime/engine3d/entities/plane.h"

#include <algorithm>
#include <vector>

#include "runtime/engine3d/entities/driver_vertex.h"
#include "runtime/engine3d/pick/swept_sphere.h"
#include "runtime/engine3d/render/render_queue.h"
#include "runtime/graphics/display/gx_display.h"

namespace tarsk {

using math3d::Vec3;

struct Plane::Shared {
    int32_t references = 1;
    int32_t segments;
    std::shared_ptr<gxMesh> mesh;
    std::vector<DriverVertex> vertices;
    std::vector<uint16_t> indices;
};

Plane::Plane(World& world, int32_t segments) : Model(world), shared_(new Shared{1, segments, {}, {}, {}}) {}

Plane::Plane(const Plane& source, World& world) : Model(source, world), shared_(source.shared_) {
    ++shared_->references;
}

// Only the last sharer drops the driver mesh and frees the record; earlier ones just decrement.
Plane::~Plane() {
    if (--shared_->references > 0) return;
    if (shared_->mesh) shared_->mesh->display().dropDriverMesh(shared_->mesh.get());
    delete shared_;
}

Entity* Plane::clone() const { return new Plane(*this, world()); }

int32_t Plane::segments() const { return shared_->segments; }

bool Plane::collide(const SweptSphere& line, const math3d::Transform& placement, CollisionRecord& record) {
    math3d::Transform toLocal = math3d::inverse(placement);
    Vec3 o = math3d::applyPoint(toLocal, line.origin);
    Vec3 d = toLocal.m * line.direction;
    // A line that is not moving down in local space, including one parallel to the plane, cannot
    // reach it from above.
    if (d.y >= 0) return false;
    // t is the fraction of direction at which the centre reaches y = radius; for o.y = 5, radius 1
    // and d.y = -8, t = (1 - 5) / -8 = 0.5.
    float t = (line.radius - o.y) / d.y;
    // The local y axis by the inverse transpose of the placement.
    Vec3 n = math3d::normalized(math3d::cofactor(placement.m) * Vec3{0, 1, 0});
    // The cofactor matrix is the determinant times the inverse transpose, so a mirroring placement
    // flips n; negating restores the inverse-transpose direction.
    if (math3d::determinant(placement.m) < 0) n = n * -1.0f;
    return acceptContact(line, t, n, record);
}

namespace {

Vec3 lerp(Vec3 a, Vec3 b, float f) { return a + (b - a) * f; }

// Where the segment from a to b crosses y = 0.
Vec3 crossing(Vec3 a, Vec3 b) { return lerp(a, b, a.y / (a.y - b.y)); }

}  // namespace

bool Plane::prepareView(const RenderView& view, RenderQueues& queues) {
    math3d::Transform toLocal = math3d::inverse(renderTransform());
    Vec3 eye = math3d::applyPoint(toLocal, view.frustum.points[8]);
    // Only an eye above the plane sees it, and without a display nothing can be drawn.
    if (eye.y <= 0 || !view.display) return false;
    Vec3 far[4];
    for (int i = 0; i < 4; ++i) far[i] = math3d::applyPoint(toLocal, view.frustum.points[size_t(4 + i)]);

    // The grid never exceeds kMaxGridSegments per side, so the fixed-size grid array holds any
    // segment count.
    int32_t s = std::min(shared_->segments, kMaxGridSegments);
    Vec3 grid[kMaxGridSegments + 1][kMaxGridSegments + 1];
    for (int v = 0; v <= s; ++v) {
        float fv = float(v) / float(s);
        Vec3 left = lerp(far[0], far[3], fv), right = lerp(far[1], far[2], fv);
        for (int u = 0; u <= s; ++u) grid[v][u] = lerp(left, right, float(u) / float(s));
    }

    std::vector<DriverVertex>& vertices = shared_->vertices;
    std::vector<uint16_t>& indices = shared_->indices;
    vertices.clear();
    indices.clear();
    for (int v = 0; v < s; ++v) {
        for (int u = 0; u < s; ++u) {
            const Vec3 cell[4] = {grid[v][u], grid[v][u + 1], grid[v + 1][u + 1], grid[v + 1][u]};
            Vec3 polygon[8];
            int count = 0;
            for (int i = 0; i < 4; ++i) {
                // Walks the cell's edges: a corner above y = 0 lies past the horizon and is
                // dropped, a corner on or below it is projected along the ray from the eye onto
                // the plane, and each edge that crosses y = 0 adds its crossing point.
                Vec3 corner = cell[i], before = cell[(i + 3) % 4];
                if (corner.y > 0) {
                    if (before.y <= 0) polygon[count++] = crossing(before, corner);
                } else {
                    if (before.y > 0) polygon[count++] = crossing(before, corner);
                    polygon[count++] = crossing(eye, corner);
                }
            }
            // Fewer than 3 points means no corner was on or below y = 0; polygons of more than 5
            // points are skipped too.
            if (count < 3 || count > 5) continue;
            uint16_t first = uint16_t(vertices.size());
            for (int i = 0; i < count; ++i) {
                DriverVertex vertex;
                vertex.position = {polygon[i].x, 0, polygon[i].z};
                vertex.normal = {0, 1, 0};
                vertex.setCoords(polygon[i].x, polygon[i].z);
                vertices.push_back(vertex);
            }
            // Fan triangulation: count points give count - 2 triangles, so a cell adds at most 5
            // vertices and 3 triangles.
            for (int i = 1; i + 1 < count; ++i) indices.insert(indices.end(), {first, uint16_t(first + i), uint16_t(first + i + 1)});
        }
    }
    if (vertices.size() <= 2) return false;

    // Sized for the full segment count, never below the grid's s, at 5 vertices and 3 triangles
    // per cell; the mesh is made on the first view and reused after.
    int32_t capacity = shared_->segments * shared_->segments;
    if (!shared_->mesh) shared_->mesh = view.display->makeDriverMesh(5 * capacity, 3 * capacity);
    gxMesh* mesh = shared_->mesh.get();
    if (!mesh) return false;
    int32_t triangles = int32_t(indices.size() / 3);
    mesh->writeVertices(0, vertices.data(), int32_t(vertices.size()));
    mesh->writeTriangles(0, indices.data(), triangles);
    queues.add({mesh, 0, int32_t(vertices.size()), 0, triangles, &renderBrush});
    return true;
}

}  // namespace tarsk
