// The floor of a recorded frame: its draw list (runtime/engine3d/render/draw_record.h)
// drawn again with plain GL 3.3 and one minimal program (the first stage's texture times
// the draw's colour, and the vertex colours where the draw used them), into a target of
// its own of the recorded size. Every GL object is made at load, so a frame is only state
// changes, uniform uploads and draws, one per recorded draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/engine3d/render/draw_record.h"

namespace tarsk::bench {

class DrawListFloor {
public:
    // Needs the GL context current; false with a message when the file cannot be read or
    // holds no pass.
    bool load(const std::string& path, std::string& error);
    ~DrawListFloor();
    // Draws every pass into the floor's target and waits for GL to finish. Leaves the GL
    // state the runtime's 3D frame relies on as it found it.
    void drawFrame();
    // The target's picture as a binary PPM file (top row first); false when it cannot be written.
    bool savePicture(const std::string& path) const;
    int32_t passes() const { return int32_t(record_.passes.size()); }
    int32_t draws() const { return int32_t(record_.drawCount()); }
    int32_t triangles() const { return int32_t(record_.triangleCount()); }

private:
    struct Mesh {
        uint32_t vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
        int32_t indexCount = 0;
    };
    void release();
    void makeTarget(int32_t width, int32_t height);
    bool makeProgram(std::string& log);
    uint32_t textureOf(uint32_t recordedId) const;
    void drawPass(const RecordedPass& pass, size_t& meshIndex);
    void applyDraw(const RecordedDraw& d);

    DrawRecord record_;
    std::vector<Mesh> meshes_;  // one per draw, in drawing order
    std::vector<std::pair<uint32_t, uint32_t>> textures_;  // recorded id, GL texture
    int32_t width_ = 0, height_ = 0;
    uint32_t white_ = 0, framebuffer_ = 0, colour_ = 0, depth_ = 0, program_ = 0;
    uint32_t samplers_[4] = {};
    int32_t worldView_ = -1, projection_ = -1, colourUniform_ = -1, vertexColours_ = -1;
};

}  // namespace tarsk::bench
