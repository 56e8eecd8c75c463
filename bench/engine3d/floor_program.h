// The raw-GL floors' minimal shader programs: position by one world-view matrix and the
// stage's projection, and a fragment shader doing only what the picture needs (a texture
// times an alpha, vertex colours, or one directional light).
#pragma once

#include <string>

#include "bench/engine3d/scene_stage.h"
#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_program.h"

namespace tarsk {

struct FloorProgram {
    FloorProgram(const SceneStage& stage, const char* vertexBody, const char* fragment) {
        std::string vs = std::string(R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aCoords0;
uniform mat4 uWorldView;
uniform mat4 uProjection;
out vec2 vCoords;
out vec4 vColour;
void main() {
    vec4 p = uWorldView * vec4(aPosition, 1.0);
    gl_Position = uProjection * p;
)") + vertexBody + "}\n";
        id = linkShaderProgram(vs.c_str(), fragment);
        worldView = glGetUniformLocation(id, "uWorldView");
        alpha = glGetUniformLocation(id, "uAlpha");
        glUseProgram(id);
        float p[16];
        stageProjection(stage.width, stage.height, 1000, p);
        glUniformMatrix4fv(glGetUniformLocation(id, "uProjection"), 1, GL_FALSE, p);
    }
    ~FloorProgram() { glDeleteProgram(id); }
    FloorProgram(const FloorProgram&) = delete;
    FloorProgram& operator=(const FloorProgram&) = delete;
    GLuint id;
    GLint worldView, alpha;
};

// A texture on unit 0 times (1, 1, 1, uAlpha).
inline constexpr const char* kTexturedVertex = "    vCoords = aCoords0;\n";
inline constexpr const char* kTexturedFragment = R"(#version 330 core
uniform sampler2D uTexture;
uniform float uAlpha;
in vec2 vCoords;
out vec4 colour;
void main() { colour = texture(uTexture, vCoords) * vec4(1.0, 1.0, 1.0, uAlpha); }
)";
// The vertex colours.
inline constexpr const char* kColouredVertex = "    vColour = aColour;\n";
// One directional light along +z, ambient 0.5, white material.
inline constexpr const char* kLitVertex = R"(    vec3 n = normalize(mat3(uWorldView) * aNormal);
    vColour = vec4(vec3(0.5) + vec3(max(dot(n, vec3(0.0, 0.0, -1.0)), 0.0)), 1.0);
)";
inline constexpr const char* kColourFragment = R"(#version 330 core
in vec4 vColour;
out vec4 colour;
void main() { colour = min(vColour, 1.0); }
)";

}  // namespace tarsk
