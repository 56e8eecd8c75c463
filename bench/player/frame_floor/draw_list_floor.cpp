// Loading a recorded draw list into GL objects and drawing it with the minimal program.
#include "bench/player/frame_floor/draw_list_floor.h"

#include <cstdio>

#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_program.h"

namespace tarsk::bench {

namespace {

// Attribute locations 0, 2 and 3 match those enabled for each mesh in load. Positions pass through
// world-view, then projection.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aCoords0;
uniform mat4 uWorldView;
uniform mat4 uProjection;
out vec2 vCoords;
out vec4 vColour;
void main() {
    gl_Position = uProjection * (uWorldView * vec4(aPosition, 1.0));
    vCoords = aCoords0;
    vColour = aColour;
}
)";

// mix with uVertexColours at 0 gives white and at 1 gives the vertex colour. The output is
// therefore texture × uColour, times the vertex colour only when it is on.
constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D uTexture;
uniform vec4 uColour;
uniform float uVertexColours;
in vec2 vCoords;
in vec4 vColour;
out vec4 colour;
void main() { colour = texture(uTexture, vCoords) * uColour * mix(vec4(1.0), vColour, uVertexColours); }
)";

// The GL state a 3D frame and the presenter take for granted, kept across a floor frame.
struct SavedState {
    // The constructor records these values and the destructor puts them back, so a floor frame
    // leaves them as it found them.
    GLint viewport[4], blendSource, blendDestination, frontFace, activeTexture;
    GLboolean blend, depthTest, cull, depthMask;
    SavedState() {
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSource);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDestination);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        blend = glIsEnabled(GL_BLEND);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    }
    ~SavedState() {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBlendFunc(GLenum(blendSource), GLenum(blendDestination));
        glFrontFace(GLenum(frontFace));
        glActiveTexture(GLenum(activeTexture));
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        glDepthMask(depthMask);
        // The bindings below are reset to 0 rather than to what they held before.
        glBindSampler(0, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

}  // namespace

// release() frees the GL objects this floor made.
DrawListFloor::~DrawListFloor() { release(); }

void DrawListFloor::release() {
    for (const Mesh& m : meshes_) {
        glDeleteVertexArrays(1, &m.vertexArray);
        glDeleteBuffers(1, &m.vertexBuffer);
        glDeleteBuffers(1, &m.indexBuffer);
    }
    meshes_.clear();
    for (auto& [id, texture] : textures_) glDeleteTextures(1, &texture);
    textures_.clear();
    if (white_) glDeleteTextures(1, &white_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colour_) glDeleteTextures(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (program_) glDeleteProgram(program_);
    // makeProgram makes all four samplers together, so the first handle stands for the set.
    if (samplers_[0]) glDeleteSamplers(4, samplers_);
    // Zeroing every handle lets release run again, as load does first, without deleting twice.
    white_ = framebuffer_ = colour_ = depth_ = program_ = 0;
    samplers_[0] = 0;
}

bool DrawListFloor::load(const std::string& path, std::string& error) {
    // Frees any earlier load first, so loading again does not leak GL objects.
    release();
    if (!readDrawRecord(path, record_, error)) return false;
    if (record_.passes.empty()) {
        error = path + " holds no pass";
        return false;
    }
    // Restores the caller's GL state on every return below, including the failures.
    SavedState saved;
    // The target takes the size of the first pass.
    makeTarget(record_.passes[0].width, record_.passes[0].height);
    std::string log;
    if (!makeProgram(log)) {
        error = "the floor's program does not build: " + log;
        return false;
    }
    // Textures with the levels and sampling the scene gave them.
    for (const RecordedTexture& t : record_.textures) {
        GLuint id;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        // Each stored level is uploaded from BGRA bytes into RGBA8 storage.
        for (size_t level = 0; level < t.levels.size(); ++level)
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, t.levels[level].width, t.levels[level].height, 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, t.levels[level].argb.data());
        // The top level is one less than the number stored, so a single-level texture is complete
        // under the samplers' mipmap filter; three levels give a top level of 2.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t.levels.size()) - 1);
        // Opaque textures read alpha as 1, whatever their data holds.
        if (t.opaque) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        // textures_ pairs each recorded id with its GL name for textureOf.
        textures_.emplace_back(t.id, id);
    }
    // A 1×1 white texture stands in for draws with no texture or an unknown one, so their colour
    // comes from the colour uniform and vertex colours.
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // A vertex array per draw, the driver layout.
    for (const RecordedPass& pass : record_.passes)
        for (const RecordedStep& step : pass.steps) {
            // Only draw steps get a mesh, made in record order; drawPass relies on that order when
            // it takes meshes_ by a running index.
            if (step.kind != RecordedStep::kDraw) continue;
            const RecordedDraw& d = step.draw;
            Mesh m;
            m.indexCount = int32_t(d.indices.size());
            glGenVertexArrays(1, &m.vertexArray);
            glBindVertexArray(m.vertexArray);
            glGenBuffers(1, &m.vertexBuffer);
            glBindBuffer(GL_ARRAY_BUFFER, m.vertexBuffer);
            // vertices holds bytes. Indices are 16-bit, so their byte size is twice their count,
            // and drawPass draws them as GL_UNSIGNED_SHORT.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.vertices.size()), d.vertices.data(), GL_STATIC_DRAW);
            glGenBuffers(1, &m.indexBuffer);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indexBuffer);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.indices.size() * 2), d.indices.data(), GL_STATIC_DRAW);
            auto stride = GLsizei(kDrawRecordVertexBytes);
            glEnableVertexAttribArray(0);
            // Positions are three floats at byte 0 of each vertex; bytes 12–23 are not read by
            // this program.
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
            glEnableVertexAttribArray(2);
            // A size of GL_BGRA reads the four colour bytes at byte 24 in BGRA order. That size
            // requires normalised unsigned bytes, hence GL_TRUE.
            glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(24));
            glEnableVertexAttribArray(3);
            // Texture coordinates are two floats at byte 28.
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(28));
            // Unbinding the vertex array before the buffers keeps the index buffer attached to it;
            // the array-buffer binding is not part of vertex-array state.
            glBindVertexArray(0);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            meshes_.push_back(m);
        }
    return true;
}

// Makes an RGBA8 colour texture and a 24-bit depth renderbuffer of the given size and attaches
// both to a new framebuffer. That framebuffer is left bound for the caller's SavedState to reset.
void DrawListFloor::makeTarget(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
}

bool DrawListFloor::makeProgram(std::string& log) {
    // With no program, the log holds the reason and nothing else is made; drawFrame then returns
    // at once.
    program_ = linkShaderProgram(kVertexShader, kFragmentShader, &log);
    if (!program_) return false;
    worldView_ = glGetUniformLocation(program_, "uWorldView");
    projection_ = glGetUniformLocation(program_, "uProjection");
    colourUniform_ = glGetUniformLocation(program_, "uColour");
    vertexColours_ = glGetUniformLocation(program_, "uVertexColours");
    // Sampler i clamps U when bit 0 is set and V when bit 1 is set: 0 repeats both, 1 clamps U, 2
    // clamps V and 3 clamps both.
    glGenSamplers(4, samplers_);
    for (int i = 0; i < 4; ++i) {
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, (i & 1) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, (i & 2) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    return true;
}

// Linear search over the loaded textures; an id not among them gets the white texture.
uint32_t DrawListFloor::textureOf(uint32_t recordedId) const {
    for (const auto& [id, texture] : textures_)
        if (id == recordedId) return texture;
    return white_;
}

void DrawListFloor::applyDraw(const RecordedDraw& d) {
    // Each draw sets all of this fixed state itself, so none carries over from the previous draw.
    d.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
    d.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    glFrontFace(d.frontClockwise ? GL_CW : GL_CCW);
    if (d.blend == kDrawBlendOff) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        // Rows are chosen by d.blend; a blend value of 1 gives source alpha over one minus source
        // alpha.
        static constexpr GLenum kFactors[5][2] = {
            {GL_ONE, GL_ZERO}, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_DST_COLOR, GL_ZERO}, {GL_SRC_ALPHA, GL_ONE}, {GL_ONE, GL_ONE}};
        glBlendFunc(kFactors[d.blend][0], kFactors[d.blend][1]);
    }
    glUniformMatrix4fv(worldView_, 1, GL_FALSE, d.worldView.data());
    glUniformMatrix4fv(projection_, 1, GL_FALSE, d.projection.data());
    glUniform4fv(colourUniform_, 1, d.colour.data());
    glUniform1f(vertexColours_, d.vertexColours ? 1.0f : 0.0f);
    // Only the first stage is used; a draw without stages gets the white texture and repeat
    // sampling.
    const RecordedStage* stage = d.stages.empty() ? nullptr : &d.stages[0];
    glBindTexture(GL_TEXTURE_2D, stage ? textureOf(stage->texture) : white_);
    // For a stage clamping only V, the index is 0 | 2 = 2.
    glBindSampler(0, samplers_[stage ? (stage->clampU ? 1 : 0) | (stage->clampV ? 2 : 0) : 0]);
}

// meshIndex keeps counting across passes because load made one mesh for each draw step of every
// pass, in the same order.
void DrawListFloor::drawPass(const RecordedPass& pass, size_t& meshIndex) {
    for (const RecordedStep& step : pass.steps) {
        if (step.kind == RecordedStep::kViewport) {
            glViewport(step.viewport[0], step.viewport[1], step.viewport[2], step.viewport[3]);
        } else if (step.kind == RecordedStep::kClear) {
            GLbitfield bits = 0;
            if (step.clearColour) {
                // The clear colour's alpha is always 1.
                glClearColor(step.clearRgb[0], step.clearRgb[1], step.clearRgb[2], 1.0f);
                bits |= GL_COLOR_BUFFER_BIT;
            }
            if (step.clearDepth) {
                // glClear leaves depth untouched while depth writes are off, so the mask is turned
                // on first; the next draw sets it again.
                glDepthMask(GL_TRUE);
                bits |= GL_DEPTH_BUFFER_BIT;
            }
            glClear(bits);
        } else {
            applyDraw(step.draw);
            const Mesh& m = meshes_[meshIndex++];
            glBindVertexArray(m.vertexArray);
            glDrawElements(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
    }
}

void DrawListFloor::drawFrame() {
    // Without a program, from a failed or missing load, nothing is drawn.
    if (!program_) return;
    SavedState saved;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    // The depth test passes equal depths too; SavedState does not keep this setting.
    glDepthFunc(GL_LEQUAL);
    size_t meshIndex = 0;
    for (const RecordedPass& pass : record_.passes) drawPass(pass, meshIndex);
    // Waits for the GPU, so a timed frame includes its drawing and not only its submission.
    glFinish();
}

bool DrawListFloor::savePicture(const std::string& path) const {
    if (!framebuffer_) return false;
    std::vector<uint8_t> rgba(size_t(width_) * size_t(height_) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Rows are width × 4 bytes, already a multiple of 4, so no padding comes between them.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // A binary PPM header: width, height and a maximum value of 255.
    std::fprintf(file, "P6\n%d %d\n255\n", width_, height_);
    // Writes the red, green and blue bytes of each pixel and drops alpha.
    for (size_t p = 0; p < rgba.size(); p += 4) std::fwrite(&rgba[p], 1, 3, file);
    // Succeeds only if closing also flushes the file.
    return std::fclose(file) == 0;
}

}  // namespace tarsk::bench
