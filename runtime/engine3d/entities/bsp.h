// BSP: a level map read from a Quake III map file (bsp_reader.h). Its faces are gathered
// into groups of one texture and one lightmap, each a surface of the model's own mesh
// geometry (which also gives the collision tree for picks and collisions). Each view
// walks the node tree front to back, skips leaves outside the frustum or not visible
// from the eye's cluster, and queues the triangle ranges of the faces it reaches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/engine3d/render/camera.h"
#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

class TextureRep;

class BSP final : public Model {
public:
    struct Node {
        math3d::Vec3 normal;  // in map axes
        float distance;
        int32_t children[2];  // front, back; a negative child is leaf −(child + 1)
        math3d::Vec3 min, max;
    };
    struct Leaf {
        int32_t cluster;
        math3d::Vec3 min, max;
        int32_t firstFace, faceCount;  // into leafFaces
    };
    struct FaceRange {
        int32_t group = -1, firstTriangle = 0, triangleCount = 0;
    };

    explicit BSP(World& world);
    ~BSP() override;
    BSP* asBSP() override { return this; }
    bool collide(const SweptSphere& line, const math3d::Transform& placement, CollisionRecord& record) override;
    bool prepareView(const RenderView& view, RenderQueues& queues) override;

    // Reads the map; false (nothing kept) when the file is not a readable map.
    bool load(const std::string& file, float gammaAdjust);

    void setAmbient(float red, float green, float blue);
    void setLightmaps(bool on);

    // The map's eye cluster for a point in the model's local space (−1 outside the map).
    int32_t clusterAt(math3d::Vec3 local) const;
    // The faces a view from the local eye inside the local frustum reaches, each once, in
    // front-to-back leaf order; culling off takes every face.
    const std::vector<int32_t>& visibleFaces(const Frustum& localFrustum, bool culling);

    MeshGeometry& geometry() { return geometry_; }
    int32_t faceCount() const { return int32_t(faces_.size()); }
    int32_t vertexCount() const { return vertexCount_; }
    bool visibilityCulling = true;

    // Map axes (x, y, z) to the model's local axes: (−y, z, x).
    static math3d::Vec3 fromMap(math3d::Vec3 p) { return {-p.y, p.z, p.x}; }
    static math3d::Vec3 toMap(math3d::Vec3 p) { return {p.z, -p.x, p.y}; }

private:
    friend class BSPReader;
    void refreshBrushes();

    MeshGeometry geometry_;
    std::vector<Node> nodes_;
    std::vector<Leaf> leaves_;
    std::vector<int32_t> leafFaces_;
    std::vector<FaceRange> faces_;
    std::vector<uint8_t> visibility_;
    int32_t clusterBytes_ = 0, vertexCount_ = 0;
    std::vector<TextureRep*> textures_, lightmaps_;
    // Per surface: the texture and lightmap indices of its group (−1 none).
    std::vector<std::pair<int32_t, int32_t>> groupKeys_;
    std::vector<Brush> groupBrushes_;
    math3d::Vec3 ambient_{1, 1, 1};
    bool lightmapsOn_ = true;
    std::vector<uint32_t> faceSeen_;
    uint32_t frame_ = 0;
    std::vector<int32_t> visible_;
    std::vector<std::pair<int32_t, int32_t>> ranges_;  // per group scratch: first, count
};

}  // namespace tarsk
