// The GL scene's recording switch: while the environment variable TARSK_FRAME_RECORD names
// a file, each 3D pass writes its viewports, clears and draws there (format in
// draw_record.h). The variable is read at each pass: a new name starts that file afresh, an
// empty or missing one stops, so a program can record one frame with SetEnv around it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "runtime/engine3d/render/draw_record.h"

namespace tarsk {

class gxMesh;

class DrawRecorder {
public:
    DrawRecorder() = default;
    ~DrawRecorder();
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    // Follows the variable; true when this pass is recorded.
    bool beginPass(int32_t width, int32_t height);
    bool recording() const { return file_ != nullptr; }
    // The pass's records reach the file.
    void endPass();
    void viewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void clear(bool colour, bool depth, const float rgb[3]);
    // The draw's state (its vertices and indices left empty: they are read here from the
    // driver mesh; its stages' textures from GL, each written once per file, the GL
    // context current).
    void draw(const RecordedDraw& state, const gxMesh& mesh, int32_t firstVertex, int32_t firstTriangle,
              int32_t triangleCount);

private:
    void close();
    void writeTexture(uint32_t id);
    void i32(int32_t v) { std::fwrite(&v, sizeof v, 1, file_); }
    void f32(float v) { std::fwrite(&v, sizeof v, 1, file_); }

    std::string name_;
    FILE* file_ = nullptr;
    std::set<uint32_t> written_;  // textures already in the file
};

}  // namespace tarsk
