/*
 * Keeps a wrapping grid of height bytes and, built lazily by errorTree, one entry per node of the
 * binary triangle tree whose roots 2 and 3 split the square along its diagonal. Each entry holds
 * the largest split error and height byte of its subtree; nodes at or beyond treeSize() are
 * computed on demand by ownEntry. modify either invalidates the tree or, in realtime, updates only
 * the nodes whose triangle holds the point. collide walks the tree with these bounds, and
 * prepareView copies the shared TerrainTessellation's output into a driver mesh grown as needed.
 */
#include "runtime/engine3d/entities/terrain.h"

#include <algorithm>
#include <cmath>

#include "runtime/engine3d/entities/terrain_tessellation.h"
#include "runtime/engine3d/pick/swept_sphere.h"
#include "runtime/engine3d/render/render_queue.h"
#include "runtime/engine3d/render/scene_context.h"
#include "runtime/graphics/display/gx_display.h"

namespace tarsk {

using math3d::Vec3;

Terrain::Terrain(World& world, int32_t size)
    : Model(world), size_(size), mask_(size - 1), heights_(size_t(size) * size_t(size)) {}

Terrain::~Terrain() {
    if (mesh_) mesh_->display().dropDriverMesh(mesh_.get());
}

void Terrain::setDetail(int32_t detail, bool morphing) {
    // morph is stored even when the detail is unchanged; a new detail drops the mesh so
    // prepareView remakes it with the new minimum size.
    morph = morphing;
    if (detail == detail_) return;
    detail_ = detail;
    if (mesh_) mesh_->display().dropDriverMesh(mesh_.get());
    mesh_.reset();
    meshVertices_ = meshTriangles_ = 0;
}

float Terrain::heightAt(int32_t x, int32_t z) const {
    // Coordinates 0 to size inclusive are read, and size wraps to row or column 0: with size 4,
    // heightAt(4, 0) reads the byte at (0, 0).
    if (x < 0 || z < 0 || x > size_ || z > size_) return 0;
    return float(heightByte(x, z)) / 255.0f;
}

float Terrain::surfaceHeight(float x, float z) const {
    // floor rather than truncation handles negatives: x = -0.5 gives x0 = -1, which heightAt reads
    // as 0.
    int32_t x0 = int32_t(std::floor(x)), z0 = int32_t(std::floor(z));
    float fx = x - float(x0), fz = z - float(z0);
    float a = heightAt(x0, z0) + (heightAt(x0 + 1, z0) - heightAt(x0, z0)) * fx;
    float b = heightAt(x0, z0 + 1) + (heightAt(x0 + 1, z0 + 1) - heightAt(x0, z0 + 1)) * fx;
    return a + (b - a) * fz;
}

void Terrain::modify(int32_t x, int32_t z, float height, bool realtime) {
    if (x < 0 || z < 0 || x > size_ || z > size_) return;
    // The byte keeps the low 8 bits of height·255 truncated: 1.0 gives 255, 1.01 gives 257 & 0xFF
    // = 1.
    heights_[size_t((z & mask_) * size_ + (x & mask_))] = uint8_t(int32_t(height * 255.0f) & 0xFF);
    if (!realtime) {
        treeValid_ = false;
    } else if (treeValid_) {
        int32_t n = size_;
        update(2, {n, 0}, {n, n}, {0, 0}, x, z);
        update(3, {0, n}, {0, 0}, {n, n}, x, z);
    }
}

Terrain::TreeEntry Terrain::ownEntry(uint32_t node, Corner a, Corner l, Corner r) const {
    TreeEntry entry;
    entry.bound = std::max({heightByte(a.x, a.z), heightByte(l.x, l.z), heightByte(r.x, r.z)});
    if (node < uint32_t(treeSize())) {
        Corner m = midpoint(l, r);
        float h = float(heightByte(m.x, m.z)) / 255.0f;
        float mean = (float(heightByte(l.x, l.z)) / 255.0f + float(heightByte(r.x, r.z)) / 255.0f) / 2;
        // The error in 255ths, rounded up after a tiny tolerance: mid byte 100 between 90 and 106
        // gives ceil(2 - 0.000255) = 2, and an exact match gives 0 rather than 1.
        float error = std::ceil((std::fabs(h - mean) - 0.000001f) * 255.0f);
        entry.error = uint8_t(std::clamp(error, 0.0f, 255.0f));
    }
    return entry;
}

Terrain::TreeEntry Terrain::build(uint32_t node, Corner a, Corner l, Corner r, bool store) {
    TreeEntry entry = ownEntry(node, a, l, r);
    if (node >= uint32_t(treeSize())) return entry;
    Corner m = midpoint(l, r);
    TreeEntry c0 = build(2 * node, m, r, a, true), c1 = build(2 * node + 1, m, a, l, true);
    entry.error = std::max({entry.error, c0.error, c1.error});
    entry.bound = std::max({entry.bound, c0.bound, c1.bound});
    if (store) tree_[node] = entry;
    return entry;
}

namespace {

// (x, z) inside or on the triangle a, l, r.
bool holds(Terrain::Corner a, Terrain::Corner l, Terrain::Corner r, int32_t x, int32_t z) {
    auto side = [&](Terrain::Corner p, Terrain::Corner q) {
        return int64_t(q.x - p.x) * (z - p.z) - int64_t(q.z - p.z) * (x - p.x);
    };
    int64_t s0 = side(a, l), s1 = side(l, r), s2 = side(r, a);
    // Points on an edge count for both sides, so a height on a shared edge updates both triangles;
    // the int64_t products keep large grids from overflowing.
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

}  // namespace

Terrain::TreeEntry Terrain::update(uint32_t node, Corner a, Corner l, Corner r, int32_t x, int32_t z) {
    if (node >= uint32_t(treeSize())) return ownEntry(node, a, l, r);
    // A node whose triangle misses the point keeps its stored entry, so only the paths down to the
    // point are recomputed.
    if (!holds(a, l, r, x, z)) return tree_[node];
    TreeEntry entry = ownEntry(node, a, l, r);
    Corner m = midpoint(l, r);
    TreeEntry c0 = update(2 * node, m, r, a, x, z), c1 = update(2 * node + 1, m, a, l, x, z);
    entry.error = std::max({entry.error, c0.error, c1.error});
    entry.bound = std::max({entry.bound, c0.bound, c1.bound});
    tree_[node] = entry;
    return entry;
}

const std::vector<Terrain::TreeEntry>& Terrain::errorTree() {
    if (!treeValid_) {
        tree_.assign(size_t(treeSize()), {});
        int32_t n = size_;
        build(2, {n, 0}, {n, n}, {0, 0}, n > 1);
        build(3, {0, n}, {0, 0}, {n, n}, n > 1);
        treeValid_ = true;
    }
    return tree_;
}

bool Terrain::collide(const SweptSphere& line, const math3d::Transform& placement, CollisionRecord& record) {
    errorTree();
    Vec3 end = line.origin + line.direction;
    Vec3 sweptMin{std::min(line.origin.x, end.x) - line.radius, std::min(line.origin.y, end.y) - line.radius,
                  std::min(line.origin.z, end.z) - line.radius};
    Vec3 sweptMax{std::max(line.origin.x, end.x) + line.radius, std::max(line.origin.y, end.y) + line.radius,
                  std::max(line.origin.z, end.z) + line.radius};
    auto point = [&](Corner c) {
        return math3d::applyPoint(placement, {float(c.x), float(heightByte(c.x, c.z)) / 255.0f, float(c.z)});
    };
    bool hit = false;
    struct Pending {
        uint32_t node;
        Corner a, l, r;
    };
    std::vector<Pending> stack;
    int32_t n = size_;
    stack.push_back({2, {n, 0}, {n, n}, {0, 0}});
    stack.push_back({3, {0, n}, {0, 0}, {n, n}});
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        bool inner = p.node < uint32_t(treeSize());
        TreeEntry entry = inner ? tree_[p.node] : ownEntry(p.node, p.a, p.l, p.r);
        // The node's box in world space against the swept box.
        float x0 = float(std::min({p.a.x, p.l.x, p.r.x})), x1 = float(std::max({p.a.x, p.l.x, p.r.x}));
        float z0 = float(std::min({p.a.z, p.l.z, p.r.z})), z1 = float(std::max({p.a.z, p.l.z, p.r.z}));
        // The box runs from height 0 up to the subtree's bound, since heights are never negative.
        float y1 = float(entry.bound) / 255.0f;
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (int i = 0; i < 8; ++i) {
            Vec3 c = math3d::applyPoint(placement, {i & 1 ? x1 : x0, i & 2 ? y1 : 0, i & 4 ? z1 : z0});
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
        }
        if (lo.x > sweptMax.x || hi.x < sweptMin.x || lo.y > sweptMax.y || hi.y < sweptMin.y || lo.z > sweptMax.z ||
            hi.z < sweptMin.z)
            continue;
        // A node with split error 0 has no midpoint off its edge anywhere in its subtree, so its
        // own triangle stands in for all of it.
        if (inner && entry.error != 0) {
            Corner m = midpoint(p.l, p.r);
            stack.push_back({2 * p.node, m, p.r, p.a});
            stack.push_back({2 * p.node + 1, m, p.a, p.l});
            continue;
        }
        Vec3 a = point(p.a), l = point(p.l), r = point(p.r);
        // sweepTriangle is given the corners in clockwise order seen from above in both branches.
        bool clockwise = TerrainTessellation::clockwiseFromAbove(p.a, p.l, p.r);
        hit |= clockwise ? sweepTriangle(line, a, l, r, record) : sweepTriangle(line, a, r, l, record);
    }
    return hit;
}

bool Terrain::prepareView(const RenderView& view, RenderQueues& queues) {
    if (!view.display) return false;
    TerrainTessellation& t = TerrainTessellation::shared();
    t.run(*this, view);
    int32_t vertices = int32_t(t.vertices().size()), triangles = int32_t(t.indices().size() / 3);
    float* stats = stats3D();
    // stats3D slots 1 and 2 keep the largest vertex and triangle counts seen.
    stats[1] = std::max(stats[1], float(vertices));
    stats[2] = std::max(stats[2], float(triangles));
    if (triangles == 0) return false;
    if (!mesh_ || meshVertices_ < vertices || meshTriangles_ < triangles) {
        if (mesh_) mesh_->display().dropDriverMesh(mesh_.get());
        // Capacity only grows, with 32 spare and at least detail + 32: detail 2000 and 1500
        // vertices give 2032, and a later 2100 vertices gives 2132.
        meshVertices_ = std::max(std::max(meshVertices_, detail_ + 32), vertices + 32);
        meshTriangles_ = std::max(std::max(meshTriangles_, detail_ + 32), triangles + 32);
        mesh_ = view.display->makeDriverMesh(meshVertices_, meshTriangles_);
    }
    if (!mesh_) return false;
    mesh_->writeVertices(0, t.vertices().data(), vertices);
    mesh_->writeTriangles(0, t.indices().data(), triangles);
    queues.add({mesh_.get(), 0, vertices, 0, triangles, &renderBrush});
    return true;
}

}  // namespace tarsk
