// The collision tree of mesh geometry, rebuilt lazily after geometry changes, and the
// polygon test of a Mesh through it (through its skinned vertices when it is skinned).
#include <utility>
#include <vector>

#include "runtime/engine3d/animation/skin.h"
#include "runtime/engine3d/pick/collision_tree.h"
#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/engine3d/mesh/surface.h"

namespace tarsk {

void CollisionTreeDeleter::operator()(CollisionTree* tree) const { delete tree; }

namespace {

// A tree over the surfaces' triangles with the vertex positions of surface i given by
// positionOf(i, vertex); triangles naming no vertex are left out.
template <class PositionOf>
CollisionTree* buildTree(const std::vector<MeshSurface*>& surfaces, PositionOf positionOf) {
    std::vector<math3d::Vec3> vertices;
    std::vector<TreeTriangle> triangles;
    for (size_t s = 0; s < surfaces.size(); ++s) {
        MeshSurface* surface = surfaces[s];
        auto base = uint32_t(vertices.size());
        for (size_t v = 0; v < surface->vertices().size(); ++v) vertices.push_back(positionOf(s, v));
        const std::vector<Triangle>& list = surface->triangles();
        for (size_t i = 0; i < list.size(); ++i) {
            const Triangle& t = list[i];
            if (!surface->namesVertices(t)) continue;
            triangles.push_back({surface, {base + t.v[0], base + t.v[1], base + t.v[2]}, int32_t(i)});
        }
    }
    return new CollisionTree(std::move(vertices), std::move(triangles));
}

}  // namespace

const CollisionTree& MeshGeometry::collisionTree() {
    if (collisionTree_ && collisionTreeAt_ == geometryChanges()) return *collisionTree_;
    collisionTree_.reset(
        buildTree(surfaces(), [&](size_t s, size_t v) { return surfaces()[s]->vertices()[v].position; }));
    collisionTreeAt_ = geometryChanges();
    return *collisionTree_;
}

// A skinned mesh is hit where it is drawn: its vertices skinned by the bones' world
// transforms, already in world space.
bool Mesh::collide(const SweptSphere& line, const math3d::Transform& placement, CollisionRecord& record) {
    if (!skin_) return sweepCollisionTree(geometry().collisionTree(), placement, line, record);
    skin_->prepare(*this, nullptr, false);
    if (!skinnedTree_ || skinnedTreeAt_ != skin_->skinnings()) {
        skinnedTree_.reset(buildTree(geometry().surfaces(),
                                     [&](size_t s, size_t v) { return skin_->skinnedVertices(s)[v].position; }));
        skinnedTreeAt_ = skin_->skinnings();
    }
    return sweepCollisionTree(*skinnedTree_, math3d::Transform{}, line, record);
}

}  // namespace tarsk
