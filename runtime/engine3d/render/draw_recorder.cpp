// Writing the draw list while TARSK_FRAME_RECORD names a file (see draw_recorder.h).
#include "runtime/engine3d/render/draw_recorder.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gx_mesh.h"

namespace tarsk {

// Closing flushes and releases any open record file, so a recorder destroyed mid-recording still
// leaves the records it wrote.
DrawRecorder::~DrawRecorder() { close(); }

void DrawRecorder::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // Forgetting the written textures makes each new file carry its own copy of every texture its
    // draws name.
    written_.clear();
}

bool DrawRecorder::beginPass(int32_t width, int32_t height) {
    const char* variable = std::getenv("TARSK_FRAME_RECORD");
    std::string name = variable ? variable : "";
    // A changed name, including set to unset, ends the old file and starts the new one with the
    // magic header; an unchanged name keeps appending, one pass after another.
    if (name != name_) {
        close();
        name_ = name;
        if (!name.empty()) {
            file_ = std::fopen(name.c_str(), "wb");
            // name_ is already updated, so a file that cannot be opened is not retried, and
            // nothing is recorded until the variable changes.
            if (!file_) std::fprintf(stderr, "3D scene: cannot write the draw list %s\n", name.c_str());
            else std::fwrite(kDrawRecordMagic, 1, sizeof kDrawRecordMagic, file_);
        }
    }
    if (!file_) return false;
    // Records are raw native-layout 32-bit words; a pass record is the tag, then the target's
    // width and height.
    i32(kRecordPass);
    i32(width);
    i32(height);
    return true;
}

void DrawRecorder::endPass() {
    if (file_) std::fflush(file_);
}

void DrawRecorder::viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!file_) return;
    for (int32_t v : {int32_t(kRecordViewport), x, y, width, height}) i32(v);
}

void DrawRecorder::clear(bool colour, bool depth, const float rgb[3]) {
    if (!file_) return;
    i32(kRecordClear);
    i32(colour);
    i32(depth);
    for (int i = 0; i < 3; ++i) f32(rgb[i]);
}

void DrawRecorder::writeTexture(uint32_t id) {
    // Id 0 and ids already in this file are skipped: insert's second is false for a repeat, so
    // each texture is written once per file.
    if (!id || !written_.insert(id).second) return;
    // A spare unit, as the scene's uploads use, so the stages stay bound.
    glActiveTexture(GL_TEXTURE15);
    glBindTexture(GL_TEXTURE_2D, id);
    GLint maxLevel = 0, swizzle = GL_ALPHA;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, &swizzle);
    struct Level {
        GLint width, height;
    };
    std::vector<Level> levels;
    // Levels run up to the max level, capped at 16, stopping at the first one GL reports empty:
    // with max level 3 but only levels 0 and 1 defined, two levels are recorded.
    for (GLint level = 0; level <= std::min(maxLevel, 15); ++level) {
        Level l{};
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &l.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &l.height);
        if (l.width <= 0 || l.height <= 0) break;
        levels.push_back(l);
    }
    i32(kRecordTexture);
    i32(int32_t(id));
    i32(swizzle == GL_ONE);
    i32(int32_t(levels.size()));
    std::vector<uint32_t> words;
    for (size_t level = 0; level < levels.size(); ++level) {
        words.resize(size_t(levels[level].width) * size_t(levels[level].height));
        // Alignment 4 matches the 4-byte BGRA texels, so rows come back unpadded and words holds
        // exactly width × height pixels.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words.data());
        i32(levels[level].width);
        i32(levels[level].height);
        std::fwrite(words.data(), 4, words.size(), file_);
    }
    glActiveTexture(GL_TEXTURE0);
}

void DrawRecorder::draw(const RecordedDraw& state, const gxMesh& mesh, int32_t firstVertex, int32_t firstTriangle,
                        int32_t triangleCount) {
    if (!file_) return;
    // Textures are written before the draw record, so a reader meets each texture's pixels before
    // the draw that names it.
    for (const RecordedStage& s : state.stages) writeTexture(s.texture);
    const uint16_t* indices = mesh.indices() + size_t(firstTriangle) * 3;
    size_t indexCount = size_t(triangleCount) * 3;
    // Only vertices up to the largest index are read back: indices 0, 5, 2 give six vertices; no
    // indices give none.
    int32_t vertexCount = indexCount ? int32_t(*std::max_element(indices, indices + indexCount)) + 1 : 0;
    std::vector<uint8_t> vertices(size_t(vertexCount) * gxMesh::kVertexBytes);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer());
    // Reading from firstVertex matches the base vertex GL adds, so the recorded indices address
    // the recorded vertices from zero.
    glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(size_t(firstVertex) * gxMesh::kVertexBytes), GLsizeiptr(vertices.size()),
                       vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    i32(kRecordDraw);
    for (int32_t v : {state.blend, int32_t(state.depthTest), int32_t(state.depthWrite), int32_t(state.cull),
                      int32_t(state.frontClockwise), int32_t(state.vertexColours)})
        i32(v);
    for (float v : state.worldView) f32(v);
    for (float v : state.projection) f32(v);
    for (float v : state.colour) f32(v);
    i32(int32_t(state.stages.size()));
    for (const RecordedStage& s : state.stages) {
        i32(int32_t(s.texture));
        i32(s.clampU);
        i32(s.clampV);
    }
    i32(vertexCount);
    std::fwrite(vertices.data(), 1, vertices.size(), file_);
    i32(int32_t(indexCount));
    std::fwrite(indices, 2, indexCount, file_);
}

}  // namespace tarsk
