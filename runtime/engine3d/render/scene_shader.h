// The scene's shader programs from one GLSL source: per-vertex fixed-function lighting,
// up to eight texture stages, specular, linear fog and the alpha test. A program is
// specialised on the states a key fixes, so each draw runs only the work its state
// needs; the single program takes every keyed state as a uniform instead (the reference
// the specialised ones are compared with).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace tarsk {

// One texture stage as a program runs it.
struct SceneStageKey {
    uint8_t colourOp = 0;       // 1 blend texture alpha, 2 modulate, 3 add, 4 dot3, 5 modulate 2x, 6 texture
    uint8_t alphaOp = 0;        // 0 modulate, 1 current, 2 texture
    uint8_t cube = 0;           // sampled from a cube texture
    uint8_t coordSource = 0;    // 0 vertex set, 1 normal, 2 position, 3 reflection
    uint8_t coordSet = 0;       // vertex coordinate set 0 or 1
    uint8_t transformKind = 0;  // 0 none, 1 affine, 2 camera to world
    auto operator<=>(const SceneStageKey&) const = default;
};

struct SceneProgramKey {
    bool single = false;  // the single program: the fields below are uniforms
    bool lighting = false;
    std::array<uint8_t, 8> lightTypes{};  // per light: 0 off, 1 directional, 2 point, 3 spot
    bool specular = false;
    bool flat = false;
    bool fog = false;
    bool alphaTest = false;
    uint8_t stageCount = 0;
    std::array<SceneStageKey, 8> stages{};  // those past stageCount are zero
    auto operator<=>(const SceneProgramKey&) const = default;
};

std::string sceneVertexShaderSource(const SceneProgramKey& key);
std::string sceneFragmentShaderSource(const SceneProgramKey& key);

// Where a scene takes the GLSL of its programs from (the sources above by default).
struct SceneShaderSources {
    std::string (*vertex)(const SceneProgramKey&) = sceneVertexShaderSource;
    std::string (*fragment)(const SceneProgramKey&) = sceneFragmentShaderSource;
};

}  // namespace tarsk
