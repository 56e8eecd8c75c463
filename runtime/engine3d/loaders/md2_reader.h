// Reading MD2 models (header "IDP2", version 8) from untrusted bytes into the shared
// model data of MD2 entities: frames of compressed vertices, the model's vertices (each
// distinct pair of file vertex and texture coordinate of the triangles, in order of first
// use), their texture coordinates and the triangles in model vertices. Everything is
// turned into the engine's axes: a file point (x, y, z) becomes (y, z, x), and a triangle
// (a, b, c) is stored as (a, c, b).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

inline constexpr size_t kMD2NormalCount = 162;

// A normal of the standard table in the engine's axes; indices past the table give (0, 0, 0).
const math3d::Vec3& md2Normal(uint8_t index);

struct MD2Data {
    // Per frame, already in the engine's axes: position = byte × scale + translation.
    struct Frame {
        math3d::Vec3 scale, translation;
    };
    // One file vertex of one frame: the position bytes in the engine's axes and the
    // normal index.
    struct Packed {
        uint8_t x, y, z, normal;
    };

    int32_t frameCount() const { return int32_t(frames.size()); }
    int32_t vertexCount() const { return int32_t(sources.size()); }
    int32_t triangleCount() const { return int32_t(triangles.size() / 3); }
    const Packed* frameVertices(int32_t frame) const { return packed.data() + size_t(frame) * size_t(fileVertexCount); }

    int32_t fileVertexCount = 0;
    std::vector<Frame> frames;
    std::vector<Packed> packed;            // frameCount × fileVertexCount
    std::vector<uint16_t> sources;         // per model vertex: its file vertex
    std::vector<std::array<float, 2>> coords;  // per model vertex: u = s ÷ skin width, v = t ÷ skin height
    std::vector<uint16_t> triangles;       // three model vertices each
    math3d::Vec3 boxMin, boxMax;           // over every vertex of every frame
};

// False (data unspecified) for bytes that are not a whole MD2 model with frames: a wrong
// header, a count or section that does not fit in the bytes, a non-finite frame scale or
// translation, more than 65,536 model vertices. Triangles naming a missing vertex or
// texture coordinate are dropped.
bool readMD2(const uint8_t* bytes, size_t size, MD2Data& data);

}  // namespace tarsk
