/*
 * Edits whole meshes surface by surface: affine transforms, fitting to a box, flipping, merging
 * one geometry into another, rebuilding smooth normals and adding baked light to vertex colours.
 * Each edit changes a surface's arrays through editVertices or editTriangles, then reports the
 * change with verticesEdited or trianglesEdited. That call resets the upload marks and advances
 * the geometry's counters. Edits that move positions or change triangles count geometry changes;
 * normal rebuilding and lighting count only vertex edits. updateNormals compares its stamp with
 * the geometry-change counter, so those two leave it valid.
 */
#include "runtime/engine3d/mesh/mesh_editing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "runtime/host/runtime_error.h"

namespace tarsk {

using math3d::Vec3;

void transformMesh(MeshGeometry& geometry, const math3d::Matrix3& m, Vec3 t) {
    // The cofactor is used for normals because it is proportional to the inverse transpose.
    // Normals therefore stay perpendicular to the surface after unequal scaling.
    math3d::Matrix3 normals = math3d::cofactor(m);
    for (MeshSurface* surface : geometry.surfaces()) {
        for (Vertex& vertex : surface->editVertices()) {
            vertex.position = m * vertex.position + t;
            vertex.normal = normals * vertex.normal;
        }
        // Every vertex moved, so the whole array counts as geometry changes. This also invalidates
        // the normals stamp and the cached bounds that depend on positions.
        surface->verticesEdited(surface->vertices().size(), true);
    }
}

void fitMesh(MeshGeometry& geometry, const Box3& target, bool uniform) {
    Box3 bounds = geometry.bounds();
    // An empty geometry has no bounds to scale from, so nothing changes.
    if (bounds.empty()) return;
    float wanted[3] = {target.max.x - target.min.x, target.max.y - target.min.y, target.max.z - target.min.z};
    float extent[3] = {bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z};
    // An axis without extent cannot be scaled to a size: it keeps factor 1 (or the
    // uniform factor) and is only centred.
    float factor[3] = {1, 1, 1};
    float smallest = INFINITY;
    for (int i = 0; i < 3; ++i) {
        if (!(extent[i] > 0)) continue;
        factor[i] = wanted[i] / extent[i];
        smallest = std::min(smallest, factor[i]);
    }
    // For example, extents (2, 1, 0) and target sizes (4, 4, 4) give factors (2, 4, 1). Uniform
    // fitting then sets all three to 2. If every extent is zero, smallest stays infinite and
    // uniform has no effect.
    if (uniform && std::isfinite(smallest)) factor[0] = factor[1] = factor[2] = smallest;
    math3d::Matrix3 m{{factor[0], 0, 0}, {0, factor[1], 0}, {0, 0, factor[2]}};
    Vec3 targetCentre = (target.min + target.max) * 0.5f;
    Vec3 meshCentre = (bounds.min + bounds.max) * 0.5f;
    // The translation moves the scaled mesh centre onto the target centre. For example, with
    // bounds 0 to 2 on x, a target of 10 to 14 and factor 2, the centre 1 maps to 2, and t = 12 -
    // 2 = 10.
    transformMesh(geometry, m, targetCentre - m * meshCentre);
}

void flipMesh(MeshGeometry& geometry) {
    for (MeshSurface* surface : geometry.surfaces()) {
        for (Vertex& vertex : surface->editVertices()) vertex.normal = vertex.normal * -1.0f;
        surface->verticesEdited(surface->vertices().size(), true);
        // Swapping the second and third indices reverses each triangle's winding, so the faces
        // turn along with the negated normals.
        for (Triangle& triangle : surface->editTriangles()) std::swap(triangle.v[1], triangle.v[2]);
        surface->trianglesEdited(surface->triangles().size());
    }
}

void addMesh(const MeshGeometry& source, MeshGeometry& dest) {
    // A destination without a cull box adopts the source's box.
    if (dest.cullBox.empty() && !source.cullBox.empty()) dest.cullBox = source.cullBox;
    // Geometry shared by two copies may be added into itself: work from a snapshot then.
    const bool self = &source == &dest;
    // The surface list is copied by value, so surfaces created in dest during the loop are never
    // walked. This matters when source and dest are one geometry.
    std::vector<MeshSurface*> sources = source.surfaces();
    for (MeshSurface* from : sources) {
        std::vector<Vertex> vertexCopy;
        std::vector<Triangle> triangleCopy;
        // When both are the same geometry, findSurface returns the surface being read. Appending
        // to it while iterating its own arrays would invalidate them, so the arrays are copied
        // first.
        if (self) vertexCopy = from->vertices(), triangleCopy = from->triangles();
        const std::vector<Vertex>& vertices = self ? vertexCopy : from->vertices();
        const std::vector<Triangle>& triangles = self ? triangleCopy : from->triangles();
        MeshSurface* to = dest.findSurface(from->brush());
        if (!to) to = dest.createSurface(from->brush());
        // The merged vertex count must fit 16-bit indices. For example, 60000 existing plus 6000
        // added is 66000, which is more than 65536 and raises the error. A surface without
        // triangles is not checked.
        if (!triangles.empty() && to->vertexCount() + vertices.size() > size_t(kLargestTriangleIndex) + 1)
            runtimeError("Vertex index out of range");
        // The offset is taken before the vertices are appended. Each added triangle's indices
        // shift by the destination's old vertex count.
        auto offset = static_cast<uint16_t>(to->vertexCount());
        std::vector<Triangle>& toTriangles = to->editTriangles();
        for (Triangle t : triangles) {
            for (uint16_t& index : t.v) index = static_cast<uint16_t>(index + offset);
            toTriangles.push_back(t);
        }
        to->trianglesEdited(triangles.size());
        std::vector<Vertex>& toVertices = to->editVertices();
        toVertices.insert(toVertices.end(), vertices.begin(), vertices.end());
        to->verticesEdited(vertices.size(), true);
    }
}

namespace {

// A position's exact bits, with -0 taken as 0, so equal positions meet in one key.
struct PositionKey {
    uint32_t bits[3];
    bool operator==(const PositionKey& other) const { return std::memcmp(bits, other.bits, sizeof bits) == 0; }
};

struct PositionHash {
    std::size_t operator()(const PositionKey& key) const {
        // Each bit pattern is multiplied by its own constant and the results are XORed. Because
        // the key holds exact bits, only bit-identical positions share a bucket entry.
        return (std::size_t(key.bits[0]) * 73856093u) ^ (std::size_t(key.bits[1]) * 19349663u) ^
               (std::size_t(key.bits[2]) * 83492791u);
    }
};

PositionKey keyOf(Vec3 p) {
    PositionKey key;
    // Adding +0.0f turns -0 into +0, so positions that differ only in the sign of a zero get the
    // same key.
    float components[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
    std::memcpy(key.bits, components, sizeof key.bits);
    return key;
}

// Coplanar triangles around a position count as one face, so a quad split in two adds
// its normal once and a cube corner gets the plain sum of its three faces.
constexpr float kSamePlane = 1 - 1e-5f;

// Normals are gathered by position, not by vertex index, so vertices at one spot with different
// texture coordinates get the same normal. Triangles naming missing vertices and triangles with
// near-zero area are skipped.
void updateSurfaceNormals(MeshSurface& surface) {
    const std::vector<Vertex>& vertices = surface.vertices();
    std::unordered_map<PositionKey, std::vector<Vec3>, PositionHash> faces;
    for (const Triangle& t : surface.triangles()) {
        if (!surface.namesVertices(t)) continue;
        Vec3 p0 = vertices[t.v[0]].position, p1 = vertices[t.v[1]].position, p2 = vertices[t.v[2]].position;
        Vec3 face = math3d::cross(p1 - p0, p2 - p0);
        if (!(math3d::length(face) > 1e-6f)) continue;
        face = math3d::normalized(face);
        for (Vec3 p : {p0, p1, p2}) {
            // A face normal is recorded at each corner position unless one within kSamePlane of it
            // is already there. This keeps the two halves of a quad from counting twice.
            std::vector<Vec3>& around = faces[keyOf(p)];
            bool known = std::any_of(around.begin(), around.end(),
                                     [&](Vec3 seen) { return math3d::dot(seen, face) > kSamePlane; });
            if (!known) around.push_back(face);
        }
    }
    for (Vertex& vertex : surface.editVertices()) {
        Vec3 sum;
        auto found = faces.find(keyOf(vertex.position));
        if (found != faces.end())
            for (Vec3 face : found->second) sum = sum + face;
        // A vertex that lies on no usable triangle gets the normalized zero sum.
        vertex.normal = math3d::normalized(sum);
    }
    // This counts as a vertex edit rather than a geometry change, so the geometry-change counter,
    // and with it the stamp set by updateNormals, stays unchanged.
    surface.verticesEdited(vertices.size(), false);
}

uint8_t channel(uint32_t color, int shift) { return static_cast<uint8_t>(color >> shift); }

uint32_t packChannel(float value, int shift) {
    float scaled = std::floor(value * 255.0f);
    // The value is clamped to 0 to 255 after flooring. For example, 0.5 gives 127 and 1.2 gives
    // 255. NaN fails both tests and gives 0.
    int32_t byte = scaled >= 255.0f ? 255 : scaled > 0.0f ? static_cast<int32_t>(scaled) : 0;
    return static_cast<uint32_t>(byte) << shift;
}

}  // namespace

void updateNormals(MeshGeometry& geometry) {
    auto at = static_cast<int64_t>(geometry.geometryChanges());
    // If the geometry has not changed since the last rebuild, the normals are left as they are,
    // including any normals set by hand since.
    if (geometry.normalsUpdatedAt == at) return;
    for (MeshSurface* surface : geometry.surfaces()) updateSurfaceNormals(*surface);
    geometry.normalsUpdatedAt = at;
}

void lightMesh(MeshGeometry& geometry, Vec3 colour, float range, Vec3 position) {
    for (MeshSurface* surface : geometry.surfaces()) {
        for (Vertex& vertex : surface->editVertices()) {
            Vec3 added = colour;
            if (range != 0) {
                Vec3 d = position - vertex.position;
                float w = math3d::dot(math3d::normalized(vertex.normal), d);
                // A vertex facing away from the light, where w is not positive, keeps its colour
                // unchanged.
                if (!(w > 0)) continue;
                float l = math3d::length(d);
                // The light is range / distance times the cosine of the angle between the normal
                // and the light direction. For example, a light 10 units along the normal with
                // range 5 gives 0.5 times 1, so half the colour is added.
                added = colour * (range / l) * (w / l);
            }
            float r = channel(vertex.color, 16) / 255.0f + added.x;
            float g = channel(vertex.color, 8) / 255.0f + added.y;
            float b = channel(vertex.color, 0) / 255.0f + added.z;
            // The sum is clamped per channel, and alpha is always set to opaque.
            vertex.color = 0xFF000000u | packChannel(r, 16) | packChannel(g, 8) | packChannel(b, 0);
        }
        surface->verticesEdited(surface->vertices().size(), false);
    }
}

}  // namespace tarsk
