/*
 * Fills a MeshGeometry with the unit primitives: cube, sphere, cylinder and cone. All fit between
 * -1 and 1, with default brushes and both coordinate sets equal. Curved shapes walk the rim from
 * angle 0 back to angle 0. Where u must run to 1, a duplicate seam vertex is added. Poles and apex
 * use one vertex per segment, each with its own u.
 */
#include "runtime/engine3d/mesh/mesh_builders.h"

#include <cmath>

namespace tarsk {

using math3d::Vec3;

namespace {

// Opaque white, both coordinate sets (u, v).
Vertex shapeVertex(Vec3 position, Vec3 normal, float u, float v) {
    Vertex vertex;
    vertex.position = position;
    vertex.normal = normal;
    vertex.coords[0][0] = vertex.coords[1][0] = u;
    vertex.coords[0][1] = vertex.coords[1][1] = v;
    return vertex;
}

// The rim direction at angle phi: (-sin phi, 0, cos phi).
Vec3 rim(float phi) { return {-std::sin(phi), 0, std::cos(phi)}; }

// The modulo maps i == segments back to angle 0. For segments 4 and i 4 this gives angle 0, so the
// seam vertex reuses the first position while its u is 1.
float segmentAngle(int32_t i, int32_t segments) { return float(i % segments) * math3d::kTwoPi / float(segments); }

}  // namespace

void buildCube(MeshGeometry& geometry) {
    struct Face {
        int corners[4];
        Vec3 normal;
    };
    static constexpr Face kFaces[6] = {
        {{2, 3, 1, 0}, {0, 0, -1}}, {{3, 7, 5, 1}, {1, 0, 0}},  {{7, 6, 4, 5}, {0, 0, 1}},
        {{6, 2, 0, 4}, {-1, 0, 0}}, {{6, 7, 3, 2}, {0, 1, 0}}, {{0, 1, 5, 4}, {0, -1, 0}},
    };
    static constexpr float kCornerU[4] = {0, 1, 1, 0}, kCornerV[4] = {0, 0, 1, 1};
    MeshSurface* surface = geometry.createSurface(Brush());
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c) {
            int flags = kFaces[f].corners[c];
            // Bits 0, 1 and 2 of a corner index choose +1 or -1 for x, y and z. Corner 3 is
            // therefore (1, 1, -1).
            Vec3 corner{flags & 1 ? 1.0f : -1.0f, flags & 2 ? 1.0f : -1.0f, flags & 4 ? 1.0f : -1.0f};
            // Each face gets four vertices of its own, 24 in all, so every face keeps a flat
            // normal.
            surface->addVertex(shapeVertex(corner, kFaces[f].normal, kCornerU[c], kCornerV[c]));
        }
        // Each face is split into two triangles fanned from its first corner.
        surface->addTriangle(4 * f, 4 * f + 1, 4 * f + 2);
        surface->addTriangle(4 * f, 4 * f + 2, 4 * f + 3);
    }
}

void buildSphere(MeshGeometry& geometry, int32_t segments) {
    const int32_t s = segments, n = 2 * s;
    MeshSurface* surface = geometry.createSurface(Brush());
    for (int32_t i = 0; i < n; ++i)
        surface->addVertex(shapeVertex({0, 1, 0}, {0, 1, 0}, (float(i) + 0.5f) / float(n), 0));
    // ring(k) is the first index of latitude ring k, after the n top-pole vertices, each ring
    // holding n + 1. For segments 2 (n = 4): the top pole uses 0-3, ring 1 uses 4-8, and the
    // bottom pole starts at ring(2) = 9.
    auto ring = [n](int32_t k) { return n + (k - 1) * (n + 1); };
    for (int32_t k = 1; k < s; ++k) {
        float theta = float(k) * math3d::kPi / float(s);
        for (int32_t j = 0; j <= n; ++j) {
            Vec3 r = rim(segmentAngle(j, n));
            // On the unit sphere the position is also the normal, so p serves as both.
            Vec3 p{r.x * std::sin(theta), std::cos(theta), r.z * std::sin(theta)};
            surface->addVertex(shapeVertex(p, p, float(j) / float(n), float(k) / float(s)));
        }
    }
    const int32_t bottom = ring(s);
    for (int32_t i = 0; i < n; ++i)
        surface->addVertex(shapeVertex({0, -1, 0}, {0, -1, 0}, (float(i) + 0.5f) / float(n), 1));
    // Top cap: each pole vertex forms one triangle with consecutive vertices of ring 1.
    for (int32_t i = 0; i < n; ++i) surface->addTriangle(i, ring(1) + i + 1, ring(1) + i);
    // Bands between rings 1 and s-1, two triangles per segment. There are none when segments is 2.
    for (int32_t k = 1; k <= s - 2; ++k) {
        for (int32_t j = 0; j < n; ++j) {
            int32_t a = ring(k) + j, c = ring(k + 1) + j;
            surface->addTriangle(a, a + 1, c + 1);
            surface->addTriangle(a, c + 1, c);
        }
    }
    for (int32_t i = 0; i < n; ++i) surface->addTriangle(ring(s - 1) + i, ring(s - 1) + i + 1, bottom + i);
}

void buildCylinder(MeshGeometry& geometry, int32_t segments, bool solid) {
    const int32_t s = segments;
    Brush brush;
    MeshSurface* side = geometry.createSurface(brush);
    // Vertex 2i lies on the top rim and 2i + 1 on the bottom, with s + 1 pairs including the seam.
    for (int32_t i = 0; i <= s; ++i) {
        Vec3 p = rim(segmentAngle(i, s));
        float u = float(i) / float(s);
        side->addVertex(shapeVertex({p.x, 1, p.z}, p, u, 0));
        side->addVertex(shapeVertex({p.x, -1, p.z}, p, u, 1));
    }
    for (int32_t i = 0; i < s; ++i) {
        side->addTriangle(2 * i, 2 * i + 2, 2 * i + 3);
        side->addTriangle(2 * i, 2 * i + 3, 2 * i + 1);
    }
    if (!solid) return;
    MeshSurface* caps = geometry.createSurface(brush);
    // Cap vertices are interleaved the same way but without a seam. Their u and v map x and z from
    // -1..1 to 0..1.
    for (int32_t i = 0; i < s; ++i) {
        Vec3 p = rim(segmentAngle(i, s));
        float u = (p.x + 1) / 2, v = (p.z + 1) / 2;
        caps->addVertex(shapeVertex({p.x, 1, p.z}, {0, 1, 0}, u, v));
        caps->addVertex(shapeVertex({p.x, -1, p.z}, {0, -1, 0}, u, v));
    }
    // Both caps fan from their first vertex, giving s - 2 triangles each. The bottom fan runs in
    // the opposite order so it faces the other way. For s = 4, the top fan is (0,4,2) and (0,6,4).
    for (int32_t i = 2; i < s; ++i) {
        caps->addTriangle(0, 2 * i, 2 * i - 2);
        caps->addTriangle(1, 2 * i - 1, 2 * i + 1);
    }
}

void buildCone(MeshGeometry& geometry, int32_t segments, bool solid) {
    const int32_t s = segments;
    Brush brush;
    MeshSurface* side = geometry.createSurface(brush);
    // There are s apex vertices, then s + 1 rim vertices starting at index s. Triangle i joins
    // apex i with rim vertices i and i + 1.
    for (int32_t i = 0; i < s; ++i)
        side->addVertex(shapeVertex({0, 1, 0}, {0, 1, 0}, (float(i) + 0.5f) / float(s), 0));
    for (int32_t i = 0; i <= s; ++i) {
        Vec3 p = rim(segmentAngle(i, s));
        side->addVertex(shapeVertex({p.x, -1, p.z}, p, float(i) / float(s), 1));
    }
    for (int32_t i = 0; i < s; ++i) side->addTriangle(i, s + i + 1, s + i);
    if (!solid) return;
    MeshSurface* base = geometry.createSurface(brush);
    for (int32_t i = 0; i < s; ++i) {
        Vec3 p = rim(segmentAngle(i, s));
        base->addVertex(shapeVertex({p.x, -1, p.z}, p, (p.x + 1) / 2, (p.z + 1) / 2));
    }
    // The base is a fan from rim vertex 0 with s - 2 triangles. It is skipped for a non-solid
    // cone.
    for (int32_t i = 2; i < s; ++i) base->addTriangle(0, i - 1, i);
}

}  // namespace tarsk
