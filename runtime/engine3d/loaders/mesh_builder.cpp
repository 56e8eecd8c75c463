// Ending build states into surfaces and merging geometries within the index range.
#include "runtime/engine3d/loaders/mesh_builder.h"

#include <map>

namespace tarsk {

namespace {

// How many vertices one surface holds, so its last index still fits in a uint16_t triangle index.
constexpr size_t kMostSurfaceVertices = size_t(kLargestTriangleIndex) + 1;

// One surface being filled from builder vertices, with the builder-to-surface index map.
struct SurfaceFill {
    MeshSurface* surface;
    std::vector<int32_t>& mapped;  // builder index -> surface index, -1 unmapped
    std::vector<uint32_t> touched;
    size_t vertices = 0, triangles = 0;

    void reset() {
        for (uint32_t index : touched) mapped[index] = -1;
        touched.clear();
    }
    // Reports the vertices and triangles appended since the last finish, then clears the map, so a
    // surface started afterwards copies its vertices again.
    void finish() {
        surface->verticesEdited(vertices, true);
        surface->trianglesEdited(triangles);
        vertices = triangles = 0;
        reset();
    }
};

}  // namespace

void endGeometry(ModelGeometry& geometry, const std::vector<Brush>& materials, MeshGeometry& target) {
    const std::vector<Vertex>& vertices = geometry.vertices;
    // Normalized before any copying, because surfaces get copies of these vertices.
    for (Vertex& v : geometry.vertices) normalizeBoneWeights(v);
    std::map<Brush, std::vector<const ModelTriangle*>> byBrush;
    for (const ModelTriangle& t : geometry.triangles) {
        if (t.v[0] >= vertices.size() || t.v[1] >= vertices.size() || t.v[2] >= vertices.size()) continue;
        // std::map keeps brushes in order, so surfaces are filled in brush order; material -1 maps
        // to the default brush.
        byBrush[t.material >= 0 ? materials[size_t(t.material)] : Brush()].push_back(&t);
    }
    std::vector<int32_t> mapped(vertices.size(), -1);
    for (const auto& [brush, triangles] : byBrush) {
        MeshSurface* surface = target.findSurface(brush);
        // An existing surface may already hold vertices, so new indices start from its count.
        SurfaceFill fill{surface ? surface : target.createSurface(brush), mapped, {}};
        for (const ModelTriangle* t : triangles) {
            // A triangle can add up to three new vertices; with room for 10 and 8 used, 8 + 3 > 10
            // ends this surface and starts a new one.
            if (size_t(fill.surface->vertexCount()) + 3 > kMostSurfaceVertices) {
                fill.finish();
                fill.surface = target.createSurface(brush);
            }
            Triangle out;
            for (int corner = 0; corner < 3; ++corner) {
                uint32_t index = t->v[corner];
                if (mapped[index] < 0) {
                    mapped[index] = fill.surface->vertexCount();
                    fill.touched.push_back(index);
                    fill.surface->editVertices().push_back(vertices[index]);
                    ++fill.vertices;
                }
                // Fits in 16 bits because the check above keeps the surface within its capacity.
                out.v[corner] = uint16_t(mapped[index]);
            }
            fill.surface->editTriangles().push_back(out);
            ++fill.triangles;
        }
        fill.finish();
    }
}

// Appends each source surface to the first dest surface with the same brush and room for all its
// vertices, else to a new one, offsetting triangle indices by the vertex count it had; with a base
// of 100, triangle (0, 1, 2) becomes (100, 101, 102).
void mergeGeometry(const MeshGeometry& source, MeshGeometry& dest) {
    for (const MeshSurface* from : source.surfaces()) {
        MeshSurface* into = nullptr;
        for (MeshSurface* s : dest.surfaces())
            if (s->brush() == from->brush() &&
                size_t(s->vertexCount()) + size_t(from->vertexCount()) <= kMostSurfaceVertices) {
                into = s;
                break;
            }
        if (!into) into = dest.createSurface(from->brush());
        // Read before the insert, since it is the old vertex count that offsets the copied
        // triangles.
        uint16_t base = uint16_t(into->vertexCount());
        std::vector<Vertex>& vertices = into->editVertices();
        vertices.insert(vertices.end(), from->vertices().begin(), from->vertices().end());
        std::vector<Triangle>& triangles = into->editTriangles();
        for (const Triangle& t : from->triangles())
            triangles.push_back({{uint16_t(t.v[0] + base), uint16_t(t.v[1] + base), uint16_t(t.v[2] + base)}});
        into->verticesEdited(from->vertices().size(), true);
        into->trianglesEdited(from->triangles().size());
    }
}

}  // namespace tarsk
