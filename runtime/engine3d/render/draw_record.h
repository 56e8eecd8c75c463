// The draw list file that the GL scene writes while TARSK_FRAME_RECORD names a file: every
// 3D pass's viewports, clears and draws with what GL drew them from (vertices, indices,
// texture levels, blend, depth and cull state, matrices, material colour), so that a tool
// can draw the same geometry with other means. Little-endian, after the magic "TKDRAWS1":
// records of a 32-bit tag and its fields (int32, float32, uint16 indices, ARGB words):
//   pass      1: width, height of the target
//   viewport  2: x, y, width, height
//   clear     3: colour, depth, red, green, blue (0..1)
//   texture   4: id, opaque, levels, then per level width, height and width x height words
//   draw      5: blend, depth test, depth write, cull, front clockwise, vertex colours,
//                world-view[16], projection[16] (GL column order), colour[4], stages, per
//                stage texture id (0 none) and clamp u, clamp v, then vertex count and
//                vertices (44 bytes each, the driver layout), index count and indices
// A texture record comes once per file, before the first draw that samples it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarsk {

inline constexpr char kDrawRecordMagic[8] = {'T', 'K', 'D', 'R', 'A', 'W', 'S', '1'};
enum DrawRecordTag : uint32_t { kRecordPass = 1, kRecordViewport, kRecordClear, kRecordTexture, kRecordDraw };

// Blend of a recorded draw: source and destination factors as the scene sets them.
enum RecordedBlend : int32_t { kDrawBlendOff, kDrawBlendAlpha, kDrawBlendMultiply, kDrawBlendAddAlpha, kDrawBlendAdd };

struct RecordedLevel {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
};

struct RecordedTexture {
    uint32_t id = 0;
    bool opaque = false;  // alpha reads as one
    std::vector<RecordedLevel> levels;
};

struct RecordedStage {
    uint32_t texture = 0;
    bool clampU = false, clampV = false;
};

struct RecordedDraw {
    int32_t blend = kDrawBlendOff;
    bool depthTest = true, depthWrite = true, cull = true, frontClockwise = false, vertexColours = false;
    std::array<float, 16> worldView{}, projection{};
    std::array<float, 4> colour{1, 1, 1, 1};
    std::vector<RecordedStage> stages;
    std::vector<uint8_t> vertices;  // kDrawRecordVertexBytes each
    std::vector<uint16_t> indices;  // into vertices
};

inline constexpr size_t kDrawRecordVertexBytes = 44;

// One step of a pass, in drawing order.
struct RecordedStep {
    enum Kind { kViewport, kClear, kDraw } kind = kDraw;
    std::array<int32_t, 4> viewport{};
    bool clearColour = false, clearDepth = false;
    std::array<float, 3> clearRgb{};
    RecordedDraw draw;
};

struct RecordedPass {
    int32_t width = 0, height = 0;
    std::vector<RecordedStep> steps;
};

struct DrawRecord {
    std::vector<RecordedTexture> textures;
    std::vector<RecordedPass> passes;
    const RecordedTexture* texture(uint32_t id) const;
    size_t drawCount() const;
    size_t triangleCount() const;
};

// Reads a draw list file; false with a message naming the fault for a file that cannot be
// read, is cut short, has another magic, an unknown tag, sizes beyond the limits, an index
// past its vertices or a stage naming a texture not recorded before it.
bool readDrawRecord(const std::string& path, DrawRecord& record, std::string& error);

}  // namespace tarsk
