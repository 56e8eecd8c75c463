/*
 * Builds a per-view triangle mesh of a terrain grid by splitting right triangles, starting from
 * the two halves of the square cut along its diagonal. run resets the shared state and seeds both
 * halves. It then pops the highest-priority candidate from a max-heap and splits it until the heap
 * is empty, the terrain's detail count of leaves is reached, or the vertex count nears the 16-bit
 * index limit. split first makes the base neighbour share the hypotenuse, then halves both;
 * makeChildren rewires neighbour links, and classify culls each child against the frustum and
 * queues it by error ÷ eye distance. write finally turns the made vertices and the unsplit,
 * undropped triangles into driver vertices and indices.
 */
#include "runtime/engine3d/entities/terrain_tessellation.h"

#include <algorithm>
#include <cmath>

#include "runtime/engine3d/render/render_queue.h"

namespace tarsk {

using math3d::Vec3;

namespace {

// write casts vertex indices to uint16_t, so made_ has to stay within this; run checks it only
// before each pop, and one split with its forced base splits can add several vertices.
constexpr int32_t kMostVertices = 65535;  // 16-bit indices

}  // namespace

// A function-local static built on first call; every run overwrites its state, so results stay
// valid only until the next run.
TerrainTessellation& TerrainTessellation::shared() {
    static TerrainTessellation tessellation;
    return tessellation;
}

// Products are taken in 64 bits so large grid differences cannot overflow. For a = (0,0), l =
// (1,0), r = (0,1) the value is 1·1 − 0·0 = 1, so the result is false; collinear points give 0,
// also false.
bool TerrainTessellation::clockwiseFromAbove(Terrain::Corner a, Terrain::Corner l, Terrain::Corner r) {
    // Seen from above, x runs right and z up: clockwise has a negative signed area.
    return int64_t(l.x - a.x) * (r.z - a.z) - int64_t(l.z - a.z) * (r.x - a.x) < 0;
}

// The inverse render transform carries the view frustum into the terrain's grid space, where x and
// z are grid units and heights run from 0 to 1.
void TerrainTessellation::run(Terrain& terrain, const RenderView& view) {
    run(terrain, transformFrustum(view.frustum, math3d::inverse(terrain.renderTransform())));
}

// Each call appends a new vertex, even for a grid point already made; height is the grid byte ÷
// 255, and mean is kept for morphing.
int32_t TerrainTessellation::vertexAt(int32_t x, int32_t z, float mean) {
    made_.push_back({x, z, float(terrain_->heightByte(x, z)) / 255.0f, mean});
    return int32_t(made_.size()) - 1;
}

void TerrainTessellation::run(Terrain& terrain, const Frustum& localFrustum) {
    terrain_ = &terrain;
    tree_ = &terrain.errorTree();
    frustum_ = localFrustum;
    // points[8] is used as the eye for the distances in classify's priority.
    eye_ = localFrustum.points[8];
    triangles_.clear();
    heap_.clear();
    made_.clear();
    int32_t n = terrain.size();
    // Corners take their own height as mean, so morphing leaves them unchanged.
    auto corner = [&](int32_t x, int32_t z) { return vertexAt(x, z, float(terrain.heightByte(x, z)) / 255.0f); };
    int32_t c00 = corner(0, 0), cn0 = corner(n, 0), cnn = corner(n, n), c0n = corner(0, n);
    // Both roots share the diagonal from (0,0) to (n,n) as hypotenuse and are each other's base
    // neighbour; nodes 2 and 3 start the numbering where node i has children 2i and 2i + 1, which
    // indexes the error tree.
    triangles_.push_back({2, cn0, cnn, c00});
    triangles_.push_back({3, c0n, c00, cnn});
    triangles_[0].baseNeighbour = 1;
    triangles_[1].baseNeighbour = 0;
    leaves_ = 2;
    classify(0);
    classify(1);
    while (!heap_.empty() && leaves_ < terrain.detail() && int32_t(made_.size()) < kMostVertices - 64) {
        std::pop_heap(heap_.begin(), heap_.end());
        int32_t t = heap_.back().triangle;
        heap_.pop_back();
        // A queued triangle may already have been split as some other triangle's base neighbour,
        // leaving its heap entry stale.
        if (triangles_[size_t(t)].firstChild < 0) split(t);
    }
    if (terrain.morph) {
        // Only the newest m vertices are blended, m being a quarter of the unused candidates; for
        // m = 4 they move 0, ¼, ½ and ¾ of the way toward their mean. With fewer than four
        // candidates m is 0 and nothing changes.
        int32_t m = std::min(int32_t(heap_.size() / 4), int32_t(made_.size()));
        size_t first = made_.size() - size_t(m);
        for (int32_t j = 0; j < m; ++j) {
            Made& v = made_[first + size_t(j)];
            v.height += (v.mean - v.height) * float(j) / float(m);
        }
    }
    write();
}

// Drops a triangle whose bounding prism is wholly outside a frustum plane, and otherwise queues it
// when its error tree node has nonzero error.
void TerrainTessellation::classify(int32_t index) {
    Triangle& t = triangles_[size_t(index)];
    if (t.dropped) return;
    const Made *a = &made_[size_t(t.apex)], *l = &made_[size_t(t.left)], *r = &made_[size_t(t.right)];
    // Nodes past the tree have no entry; their bound comes from the highest of the three corner
    // bytes, and they are never queued.
    bool inner = t.node < uint32_t(terrain_->treeSize());
    Terrain::TreeEntry entry;
    if (inner) {
        entry = (*tree_)[t.node];
    } else {
        entry.bound = std::max({terrain_->heightByte(a->x, a->z), terrain_->heightByte(l->x, l->z),
                                terrain_->heightByte(r->x, r->z)});
    }
    if (t.mask) {
        float top = float(entry.bound) / 255.0f;
        // A prism from the vertex heights up to the bound, tested against each plane still set in
        // the mask.
        Vec3 points[6] = {{float(a->x), a->height, float(a->z)}, {float(l->x), l->height, float(l->z)},
                          {float(r->x), r->height, float(r->z)}, {float(a->x), top, float(a->z)},
                          {float(l->x), top, float(l->z)},       {float(r->x), top, float(r->z)}};
        for (int p = 0; p < 6; ++p) {
            if (!(t.mask & (1 << p))) continue;
            const Plane3& plane = frustum_.planes[size_t(p)];
            int inside = 0;
            for (const Vec3& point : points) inside += math3d::dot(plane.n, point) + plane.d >= 0;
            // All six points on the negative side: the triangle, and any children it later gets,
            // are dropped.
            if (inside == 0) {
                t.dropped = true;
                return;
            }
            // Fully inside: the plane is cleared, and children copy the mask, so they skip it.
            if (inside == 6) t.mask = uint8_t(t.mask & ~(1 << p));
        }
    }
    if (!inner || entry.error == 0) return;
    Terrain::Corner m = Terrain::midpoint({l->x, l->z}, {r->x, r->z});
    Vec3 middle{float(m.x), float(terrain_->heightByte(m.x, m.z)) / 255.0f, float(m.z)};
    // Error 10 with the hypotenuse midpoint 50 units from the eye gives 0.2; the floor on the
    // distance keeps a zero distance from dividing by zero.
    float priority = float(entry.error) / std::max(math3d::length(middle - eye_), 0.000001f);
    if (priority > 0.000001f) {
        heap_.push_back({priority, index});
        std::push_heap(heap_.begin(), heap_.end());
    }
}

// c0 takes the parent's right leg as its base and c1 its left leg; they border each other along
// the midpoint–apex edge. Neighbours across the parent's hypotenuse are set by split.
void TerrainTessellation::makeChildren(int32_t index, int32_t midpoint) {
    int32_t first = int32_t(triangles_.size());
    // Copied by value because the push_backs below may reallocate triangles_, which would leave a
    // reference dangling.
    Triangle parent = triangles_[size_t(index)];
    Triangle c0{2 * parent.node, midpoint, parent.right, parent.apex};
    Triangle c1{2 * parent.node + 1, midpoint, parent.apex, parent.left};
    c0.baseNeighbour = parent.rightNeighbour;
    c0.rightNeighbour = first + 1;
    c1.baseNeighbour = parent.leftNeighbour;
    c1.leftNeighbour = first;
    c0.mask = c1.mask = parent.mask;
    c0.dropped = c1.dropped = parent.dropped;
    triangles_.push_back(c0);
    triangles_.push_back(c1);
    triangles_[size_t(index)].firstChild = first;
    // The parent's leg neighbours now border the children.
    auto relink = [&](int32_t neighbour, int32_t child) {
        if (neighbour < 0) return;
        Triangle& n = triangles_[size_t(neighbour)];
        // Whichever link of the neighbour pointed at the parent now points at the child on that
        // side.
        if (n.baseNeighbour == index) n.baseNeighbour = child;
        else if (n.leftNeighbour == index) n.leftNeighbour = child;
        else if (n.rightNeighbour == index) n.rightNeighbour = child;
    };
    relink(parent.rightNeighbour, first);
    relink(parent.leftNeighbour, first + 1);
    // One leaf becomes two, a net gain of one.
    ++leaves_;
}

void TerrainTessellation::split(int32_t index) {
    if (triangles_[size_t(index)].firstChild >= 0) return;
    int32_t base = triangles_[size_t(index)].baseNeighbour;
    // When the base neighbour's own base is a different triangle, it is coarser and has to be
    // split first; relinking then makes one of its children this triangle's base, which is read
    // again.
    if (base >= 0 && triangles_[size_t(base)].baseNeighbour != index) {
        split(base);
        base = triangles_[size_t(index)].baseNeighbour;
    }
    // Taken only after the recursive split, which can grow triangles_.
    const Triangle& t = triangles_[size_t(index)];
    const Made &l = made_[size_t(t.left)], &r = made_[size_t(t.right)];
    Terrain::Corner m = Terrain::midpoint({l.x, l.z}, {r.x, r.z});
    // The new vertex is shared by both halves of the diamond, so no crack opens along the
    // hypotenuse; hypotenuse end heights 0.2 and 0.6 give a mean of 0.4.
    int32_t midpoint = vertexAt(m.x, m.z, (l.height + r.height) / 2);
    makeChildren(index, midpoint);
    int32_t t0 = triangles_[size_t(index)].firstChild;
    if (base >= 0) {
        makeChildren(base, midpoint);
        int32_t b0 = triangles_[size_t(base)].firstChild;
        // Cross-links the four children over the split hypotenuse: c1 of each side meets c0 of the
        // other along the midpoint's two half edges.
        triangles_[size_t(t0 + 1)].rightNeighbour = b0;
        triangles_[size_t(b0)].leftNeighbour = t0 + 1;
        triangles_[size_t(t0)].leftNeighbour = b0 + 1;
        triangles_[size_t(b0 + 1)].rightNeighbour = t0;
        classify(b0);
        classify(b0 + 1);
    }
    classify(t0);
    classify(t0 + 1);
}

// Averages the normals of four quadrant planes, made from forward and backward height differences
// of the neighbouring grid points; a flat patch gives (0, 1, 0).
Vec3 TerrainTessellation::normalAt(int32_t x, int32_t z) const {
    auto h = [&](int32_t gx, int32_t gz) { return float(terrain_->heightByte(gx, gz)) / 255.0f; };
    float h0 = h(x, z), east = h(x + 1, z) - h0, north = h(x, z + 1) - h0, west = h0 - h(x - 1, z),
          south = h0 - h(x, z - 1);
    auto unit = [](float dx, float dz) { return math3d::normalized(Vec3{-dx, 1, -dz}); };
    Vec3 sum = unit(east, north) + unit(west, north) + unit(west, south) + unit(east, south);
    return math3d::normalized(sum);
}

// Emits only leaves that are not dropped. Each is ordered apex first, then whichever order of left
// and right runs clockwise from above, so all triangles share one winding.
void TerrainTessellation::write() {
    int32_t n = terrain_->size();
    vertices_.resize(made_.size());
    for (size_t i = 0; i < made_.size(); ++i) {
        const Made& v = made_[i];
        DriverVertex& out = vertices_[i];
        out.position = {float(v.x), v.height, float(v.z)};
        out.normal = terrain_->shading ? normalAt(v.x, v.z) : Vec3{0, 1, 0};
        // The second coordinate runs from n at z = 0 down to 0 at z = n.
        out.setCoords(float(v.x), float(n - v.z));
    }
    indices_.clear();
    for (const Triangle& t : triangles_) {
        if (t.firstChild >= 0 || t.dropped) continue;
        const Made &a = made_[size_t(t.apex)], &l = made_[size_t(t.left)], &r = made_[size_t(t.right)];
        bool clockwise = clockwiseFromAbove({a.x, a.z}, {l.x, l.z}, {r.x, r.z});
        indices_.insert(indices_.end(), {uint16_t(t.apex), uint16_t(clockwise ? t.left : t.right),
                                         uint16_t(clockwise ? t.right : t.left)});
    }
}

}  // namespace tarsk
