// The MD2 reader: the 68-byte header, then the texture coordinates, triangles and frames
// its counts and offsets locate, each section checked to lie inside the bytes before
// anything is reserved for it. Skins and GL commands are not read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "runtime/engine3d/loaders/byte_reader.h"
#include "runtime/engine3d/loaders/md2_reader.h"

namespace tarsk {

namespace {

// 4 magic bytes, a 4-byte version and 15 four-byte fields: 4 + 4 + 60 = 68.
constexpr size_t kHeaderBytes = 68;
// A coordinate is two u16, a triangle six u16, a frame header two Vec3 of floats plus 16 skipped
// bytes, and a vertex three position bytes plus a normal index.
constexpr size_t kCoordBytes = 4, kTriangleBytes = 12, kFrameHeaderBytes = 40, kVertexBytes = 4;
// Model vertex indices are stored as uint16_t, so 65,536 vertices (0 to 65535) is the most they
// can name.
constexpr size_t kMostModelVertices = 65536;  // 16-bit indices

struct Header {
    int32_t skinWidth, skinHeight, frameSize, skins, vertices, coords, triangles, glCommands, frames;
    int32_t skinsAt, coordsAt, trianglesAt, framesAt, glCommandsAt, end;
};

bool readHeader(ByteReader& in, Header& h) {
    // The size check comes first, so the magic compare and all fifteen field reads stay inside the
    // bytes.
    if (in.size() < kHeaderBytes || std::memcmp(in.here(), "IDP2", 4) != 0) return false;
    int32_t version;
    in.skip(4);
    if (!in.i32(version) || version != 8) return false;
    int32_t* fields[] = {&h.skinWidth, &h.skinHeight, &h.frameSize, &h.skins, &h.vertices, &h.coords,
                         &h.triangles, &h.glCommands, &h.frames, &h.skinsAt, &h.coordsAt, &h.trianglesAt,
                         &h.framesAt, &h.glCommandsAt, &h.end};
    for (int32_t* field : fields)
        if (!in.i32(*field)) return false;
    return true;
}

// Whether count entries of entryBytes from offset lie inside size bytes.
bool fits(int32_t offset, int32_t count, size_t entryBytes, size_t size) {
    if (offset < 0 || count < 0 || size_t(offset) > size) return false;
    // Dividing instead of multiplying count by entryBytes avoids overflow: with 100 bytes, offset
    // 60 and 12-byte entries, (100 − 60) ÷ 12 = 3 entries fit.
    return size_t(count) <= (size - size_t(offset)) / entryBytes;
}

bool finite(math3d::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool readFrames(ByteReader& in, const Header& h, MD2Data& data) {
    data.fileVertexCount = h.vertices;
    data.frames.resize(size_t(h.frames));
    data.packed.resize(size_t(h.frames) * size_t(h.vertices));
    // readMD2 has already checked that every frame fits from this offset, so the seek and skips
    // cannot pass the end.
    in.seek(size_t(h.framesAt));
    MD2Data::Packed* out = data.packed.data();
    for (MD2Data::Frame& frame : data.frames) {
        math3d::Vec3 scale, translation;
        if (!in.vec3(scale) || !in.vec3(translation) || !in.skip(16)) return false;
        if (!finite(scale) || !finite(translation)) return false;
        // File axes (x, y, z) become (y, z, x); the packed bytes below get the same rotation, with
        // the normal index kept last.
        frame.scale = {scale.y, scale.z, scale.x};
        frame.translation = {translation.y, translation.z, translation.x};
        const uint8_t* v = in.here();
        if (!in.skip(size_t(h.vertices) * kVertexBytes)) return false;
        for (int32_t i = 0; i < h.vertices; ++i, v += kVertexBytes) *out++ = {v[1], v[2], v[0], v[3]};
    }
    return true;
}

// The bounding box over every file vertex of every frame.
void measureBox(MD2Data& data) {
    // Any real point replaces the starting values; with no file vertices the box stays inverted,
    // lo above hi.
    constexpr float kHuge = 3.0e38f;
    math3d::Vec3 lo{kHuge, kHuge, kHuge}, hi{-kHuge, -kHuge, -kHuge};
    for (int32_t f = 0; f < data.frameCount(); ++f) {
        const MD2Data::Frame& frame = data.frames[size_t(f)];
        const MD2Data::Packed* v = data.frameVertices(f);
        for (int32_t i = 0; i < data.fileVertexCount; ++i) {
            math3d::Vec3 p{v[i].x * frame.scale.x + frame.translation.x, v[i].y * frame.scale.y + frame.translation.y,
                           v[i].z * frame.scale.z + frame.translation.z};
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    }
    data.boxMin = lo;
    data.boxMax = hi;
}

// Model vertices from the triangles' (vertex, texture coordinate) pairs, in order of first use.
bool readTriangles(ByteReader& in, const Header& h, MD2Data& data) {
    std::vector<std::array<float, 2>> fileCoords(size_t(h.coords));
    // A width or height of zero or less gives a factor of 0 instead of a division by zero; s = 128
    // with width 256 gives u = 0.5.
    float du = h.skinWidth > 0 ? 1.0f / float(h.skinWidth) : 0, dv = h.skinHeight > 0 ? 1.0f / float(h.skinHeight) : 0;
    in.seek(size_t(h.coordsAt));
    for (auto& c : fileCoords) {
        uint16_t s = 0, t = 0;
        in.u16(s);
        in.u16(t);
        // s and t are read as signed 16-bit values.
        c = {float(int16_t(s)) * du, float(int16_t(t)) * dv};
    }
    std::unordered_map<uint32_t, uint16_t> modelVertex;
    in.seek(size_t(h.trianglesAt));
    for (int32_t t = 0; t < h.triangles; ++t) {
        uint16_t v[3] = {}, st[3] = {};
        for (uint16_t& i : v) in.u16(i);
        for (uint16_t& i : st) in.u16(i);
        bool named = true;
        // A triangle with any vertex or coordinate index out of range is skipped.
        for (int k = 0; k < 3; ++k) named = named && v[k] < h.vertices && st[k] < h.coords;
        if (!named) continue;
        uint16_t corner[3];
        for (int k = 0; k < 3; ++k) {
            // The key packs file vertex and coordinate index, so v = 5, st = 7 gives (5 << 16) | 7
            // = 327,687; a repeated pair reuses its model vertex.
            auto [at, added] = modelVertex.try_emplace(uint32_t(v[k]) << 16 | st[k], uint16_t(data.sources.size()));
            if (added) {
                // Checked before adding, so a 65,537th distinct pair fails the whole read.
                if (data.sources.size() == kMostModelVertices) return false;
                data.sources.push_back(v[k]);
                data.coords.push_back(fileCoords[st[k]]);
            }
            corner[k] = at->second;
        }
        // Stored as (a, c, b), swapping the winding.
        data.triangles.insert(data.triangles.end(), {corner[0], corner[2], corner[1]});
    }
    return true;
}

}  // namespace

bool readMD2(const uint8_t* bytes, size_t size, MD2Data& data) {
    ByteReader in(bytes, size);
    Header h;
    if (!readHeader(in, h) || h.frames <= 0) return false;
    // vertices is checked non-negative before it enters the size_t product; each frame entry takes
    // 40 + 4 × vertices bytes.
    if (!fits(h.coordsAt, h.coords, kCoordBytes, size) || !fits(h.trianglesAt, h.triangles, kTriangleBytes, size) ||
        h.vertices < 0 || !fits(h.framesAt, h.frames, kFrameHeaderBytes + size_t(h.vertices) * kVertexBytes, size))
        return false;
    // Reset only after the checks; a later failure still leaves data partly filled.
    data = MD2Data();
    if (!readFrames(in, h, data) || !readTriangles(in, h, data)) return false;
    // Needs the frames read first, since it scales their packed bytes.
    measureBox(data);
    return true;
}

}  // namespace tarsk
