/*
 * Presents a texture or framebuffer in the window's client area. The constructor links a small
 * program that draws a full-viewport quad built from gl_VertexID alone, and allocates a 256x1
 * texture that holds the gamma ramps. draw clears the whole client area, narrows the viewport to
 * the target rectangle and samples the texture, optionally through the ramps. copy instead blits a
 * framebuffer 1:1, flipping it upright. The constructor, and each call, issue GL commands on
 * whatever context is current.
 */
#include "runtime/graphics/gl/gl_present.h"

#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_program.h"

namespace tarsk {
namespace {

// gl_VertexID 0..3 gives the corners (0,0), (1,0), (0,1), (1,1) of a triangle strip. uv flips y,
// so the texture's row 0 (the canvas's top row) lands at the top, and it is scaled by sourceSize
// so that only that fraction of the texture is shown.
const char* kVertexShader = R"(#version 330 core
uniform vec2 sourceSize;
out vec2 uv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    uv = vec2(corner.x, 1.0 - corner.y) * sourceSize;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
})";

const char* kFragmentShader = R"(#version 330 core
uniform sampler2D picture;
uniform sampler2D gamma;
uniform bool useGamma;
in vec2 uv;
out vec4 colour;
void main() {
    vec3 c = texture(picture, uv).rgb;
    if (useGamma) {
        vec3 at = (floor(c * 255.0 + 0.5) + 0.5) / 256.0;
        c = vec3(texture(gamma, vec2(at.r, 0.5)).r, texture(gamma, vec2(at.g, 0.5)).g, texture(gamma, vec2(at.b, 0.5)).b);
    }
    colour = vec4(c, 1.0);
})";

}  // namespace

WindowPresenter::WindowPresenter() {
    program_ = linkShaderProgram(kVertexShader, kFragmentShader);
    if (!program_) return;
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    glUniform1i(glGetUniformLocation(program_, "gamma"), 1);
    sourceSizeAt_ = glGetUniformLocation(program_, "sourceSize");
    useGammaAt_ = glGetUniformLocation(program_, "useGamma");
    // An empty vertex array: a core profile needs one bound to draw, even though the shader reads
    // no attributes.
    glGenVertexArrays(1, &vertexArray_);
    glGenTextures(1, &gammaTexture_);
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    // Storage only; draw fills it on each frame that has ramps. RGBA16 keeps the 16-bit ramp
    // entries, and nearest filtering with edge clamping stops neighbouring entries from mixing.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
}

WindowPresenter::~WindowPresenter() {
    if (gammaTexture_) glDeleteTextures(1, &gammaTexture_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (program_) glDeleteProgram(program_);
}

void WindowPresenter::draw(uint32_t texture, const PresentArea& area, const uint16_t* ramps) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // The whole client area is cleared to black first, so any border around the picture stays
    // black.
    glViewport(0, 0, area.clientWidth, area.clientHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL viewports count from the bottom, so the top offset y becomes clientHeight - y - height;
    // e.g. a client 600 high with the area at y = 50 and 500 high gives 50.
    glViewport(area.x, area.clientHeight - area.y - area.height, area.width, area.height);
    glUseProgram(program_);
    glUniform2f(sourceSizeAt_, area.sourceWidth, area.sourceHeight);
    glUniform1i(useGammaAt_, ramps ? 1 : 0);
    if (ramps) {
        // One texel carries all three ramps, red, green and blue in its first three channels;
        // alpha is unused and set to full.
        uint16_t table[256 * 4];
        for (int i = 0; i < 256; ++i) {
            table[4 * i] = ramps[i];
            table[4 * i + 1] = ramps[256 + i];
            table[4 * i + 2] = ramps[512 + i];
            table[4 * i + 3] = 0xFFFF;
        }
        // Unit 1 matches the "gamma" sampler set in the constructor, and unit 0 matches "picture".
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, gammaTexture_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_SHORT, table);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Replaces the linear filtering the texture gets on upload, so stretched pixels keep hard
    // edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

void WindowPresenter::copy(uint32_t framebuffer, const PresentArea& area) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // A clear is only needed when the area leaves part of the client area uncovered; otherwise the
    // blit overwrites every pixel.
    if (area.x > 0 || area.y > 0 || area.width < area.clientWidth || area.height < area.clientHeight) {
        glViewport(0, 0, area.clientWidth, area.clientHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // The window's rows run from the bottom: the destination's first row is its top.
    int32_t top = area.clientHeight - area.y;
    // The destination's y range runs from top down to top - height, which flips the picture, so
    // source row 0 (the canvas's top row) goes to the area's top edge. Both sides are the same
    // size, so nothing is scaled.
    glBlitFramebuffer(0, 0, area.width, area.height, area.x, top, area.x + area.width, top - area.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Resets the read binding to the default framebuffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

}  // namespace tarsk
