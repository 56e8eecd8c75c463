// The per-view tessellation of a terrain: a split-only binary triangle tree refined by
// priority (split error ÷ distance from the eye) until the detail budget of triangles,
// splitting base neighbours with each split so no crack opens; nodes outside the local
// frustum are dropped. Gives the driver vertices and triangle indices of the result.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/engine3d/entities/driver_vertex.h"
#include "runtime/engine3d/entities/terrain.h"
#include "runtime/engine3d/render/camera.h"

namespace tarsk {

struct RenderView;

class TerrainTessellation {
public:
    // One shared by every terrain (views are drawn one at a time).
    static TerrainTessellation& shared();

    // Tessellates terrain for a view: frustum and eye mapped into its local space.
    void run(Terrain& terrain, const RenderView& view);
    // The same with the frustum already in local space.
    void run(Terrain& terrain, const Frustum& localFrustum);

    const std::vector<DriverVertex>& vertices() const { return vertices_; }
    const std::vector<uint16_t>& indices() const { return indices_; }

    // Whether a, l, r run clockwise seen from above (+y).
    static bool clockwiseFromAbove(Terrain::Corner a, Terrain::Corner l, Terrain::Corner r);

private:
    struct Triangle {
        uint32_t node;
        int32_t apex, left, right;  // vertex indices
        int32_t leftNeighbour = -1, rightNeighbour = -1, baseNeighbour = -1;
        int32_t firstChild = -1;     // children at firstChild (2i) and firstChild + 1 (2i + 1)
        uint8_t mask = 0x3F;         // frustum planes still to test
        bool dropped = false;
    };
    struct Candidate {
        float priority;
        int32_t triangle;
        bool operator<(const Candidate& other) const { return priority < other.priority; }
    };
    struct Made {  // a vertex's grid point and heights
        int32_t x, z;
        float height, mean;
    };

    int32_t vertexAt(int32_t x, int32_t z, float mean);
    void classify(int32_t triangle);
    void split(int32_t triangle);
    void makeChildren(int32_t triangle, int32_t midpoint);
    void write();
    math3d::Vec3 normalAt(int32_t x, int32_t z) const;

    Terrain* terrain_ = nullptr;
    const std::vector<Terrain::TreeEntry>* tree_ = nullptr;
    Frustum frustum_;
    math3d::Vec3 eye_;
    std::vector<Triangle> triangles_;
    std::vector<Candidate> heap_;
    std::vector<Made> made_;
    int32_t leaves_ = 0;
    std::vector<DriverVertex> vertices_;
    std::vector<uint16_t> indices_;
};

}  // namespace tarsk
