// The skin of a skinned mesh: its bone list (entry 0 the mesh itself, then the bones its
// vertices name by index), one bind matrix per entry, and the skinning of its vertices
// into world space by weighted bone matrices, M = placement ∘ bind, with the cofactor of
// M's 3×3 part for the normals. Each Mesh entity has its own skin (copies too), with its
// own driver meshes, since copies share the geometry but not the pose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/engine3d/entities/driver_vertex.h"
#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/engine3d/world/entity_ref.h"

namespace tarsk {

class gxDisplay;

// One entry's skin matrix: 3×3 part and translation, and the normal matrix.
struct SkinMatrix {
    math3d::Transform skin;
    math3d::Matrix3 normal;
};

// Writes count skinned vertices: position M·p and normal N·n for no bone (entry 0) or a
// single bone, otherwise the weighted sums over the used slots with the normal
// normalized; colour and coordinates copied. Bone indices past entries count as entry 0.
void skinVertices(const Vertex* in, size_t count, const SkinMatrix* matrices, size_t entries, DriverVertex* out);

class Skin {
public:
    Skin(std::vector<EntityRef> bones, std::vector<math3d::Transform> bindMatrices);
    // A copy keeps the bones and bind matrices, not the driver meshes.
    Skin(const Skin& source);
    Skin& operator=(const Skin&) = delete;
    // Drops its driver meshes.
    ~Skin();

    std::vector<EntityRef>& bones() { return bones_; }
    const std::vector<math3d::Transform>& bindMatrices() const { return bind_; }

    // The skin matrices from each entry's world transform (render = false) or the render
    // transform of this RenderWorld (bones outside the drawn part use their world
    // transform); a freed bone takes entry 0's matrix. True when they changed.
    bool updateMatrices(Mesh& mesh, bool render);
    const std::vector<SkinMatrix>& matrices() const { return matrices_; }

    // The skinned vertices of every surface in world space with their box, remade when
    // the matrices (updated as above) or the vertices changed; with a display, uploaded
    // into this skin's driver meshes when they do not hold them yet (also after a skinning
    // without a display, for a pick). RenderWorld does it before the mesh is drawn.
    void prepare(Mesh& mesh, gxDisplay* display, bool render = true);
    // Counts the times the vertices were skinned (a pick's tree follows it).
    uint64_t skinnings() const { return skinnings_; }
    const Box3& worldBox() const { return box_; }
    // Surface i's driver mesh after prepare, or nullptr.
    gxMesh* driverMesh(size_t surface) const;
    const std::vector<DriverVertex>& skinnedVertices(size_t surface) const { return surfaces_.at(surface).vertices; }

private:
    struct SkinnedSurface {
        std::vector<DriverVertex> vertices;
        std::weak_ptr<gxMesh> mesh;
        bool uploaded = false;  // the driver mesh holds these vertices
    };
    void skinSurfaces(const std::vector<MeshSurface*>& surfaces, uint64_t geometryAt);
    void upload(MeshSurface& from, SkinnedSurface& to, gxDisplay& display);
    void dropDriverMeshes();

    std::vector<EntityRef> bones_;
    std::vector<math3d::Transform> bind_;
    std::vector<SkinMatrix> matrices_;
    std::vector<SkinnedSurface> surfaces_;
    uint64_t skinnedAt_ = ~uint64_t(0);  // the geometry's change and edit counts when skinned
    bool stale_ = true;
    uint64_t skinnings_ = 0;
    Box3 box_;
};

}  // namespace tarsk
