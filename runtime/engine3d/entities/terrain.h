// Terrain: a square height grid of n = 2^e cells per side (heights 0 to 1 in local units,
// spanning x and z from 0 to n; grid coordinates wrap), with the error tree of its binary
// triangle tree (node 1's children 2 and 3, node i's 2i and 2i + 1; 2·n² entries of a
// split error and a height bound, in 255ths). Each view tessellates it to the detail
// budget (terrain_tessellation.h); picks and collisions descend the tree at full detail.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

class gxMesh;

class Terrain final : public Model {
public:
    // A grid point of the tree with its height byte.
    struct Corner {
        int32_t x, z;
    };
    struct TreeEntry {
        uint8_t error = 0, bound = 0;
    };

    // size must be a power of two.
    Terrain(World& world, int32_t size);
    ~Terrain() override;
    Terrain* asTerrain() override { return this; }
    bool collide(const SweptSphere& line, const math3d::Transform& placement, CollisionRecord& record) override;
    bool prepareView(const RenderView& view, RenderQueues& queues) override;

    int32_t size() const { return size_; }
    // The height byte of a grid point, wrapping.
    uint8_t heightByte(int32_t x, int32_t z) const { return heights_[size_t((z & mask_) * size_ + (x & mask_))]; }
    // TerrainHeight: 0 to 1; 0 outside 0 to n.
    float heightAt(int32_t x, int32_t z) const;
    // The surface height at a local point, bilinear between grid points (read as 0 outside).
    float surfaceHeight(float x, float z) const;
    // ModifyTerrain: ignored outside 0 to n; realtime updates the tree at once.
    void modify(int32_t x, int32_t z, float height, bool realtime);

    // The node's tree entry, rebuilt first when the tree is not valid; nodes at or beyond
    // treeSize() have error 0 and the bound of their corners.
    int32_t treeSize() const { return 2 * size_ * size_; }
    const std::vector<TreeEntry>& errorTree();
    // The children's corners of node (apex, left, right): 2i (M, R, A) and 2i + 1 (M, A, L).
    static Corner midpoint(Corner l, Corner r) { return {(l.x + r.x) / 2, (l.z + r.z) / 2}; }

    int32_t detail() const { return detail_; }
    // TerrainDetail: a new budget remakes the driver mesh at the next draw.
    void setDetail(int32_t detail, bool morph);
    bool morph = false;
    bool shading = false;

private:
    TreeEntry build(uint32_t node, Corner apex, Corner left, Corner right, bool store);
    // Recomputes the entries of the nodes whose triangle holds (x, z).
    TreeEntry update(uint32_t node, Corner apex, Corner left, Corner right, int32_t x, int32_t z);
    TreeEntry ownEntry(uint32_t node, Corner apex, Corner left, Corner right) const;

    int32_t detail_ = 2000;
    int32_t size_, mask_;
    std::vector<uint8_t> heights_;
    std::vector<TreeEntry> tree_;
    bool treeValid_ = false;
    std::shared_ptr<gxMesh> mesh_;
    int32_t meshVertices_ = 0, meshTriangles_ = 0;
    friend class TerrainTessellation;
};

}  // namespace tarsk
