/*
 * Builds GLSL 330 vertex and fragment source for a SceneProgramKey by joining fixed text with
 * lines generated per light and per texture stage. A specialised key turns the keyed states into
 * #define constants and writes each enabled light and each stage with literal numbers. The single
 * key declares those states as uniforms, emits all eight stage lines guarded by uStageCount, and
 * loops over eight lights chosen by uLightType. The vertex stage outputs lit colours, specular,
 * camera-space depth and per-stage coordinates; the fragment stage combines the stages in order,
 * then applies specular, fog and the alpha test.
 */
#include "runtime/engine3d/render/scene_shader.h"

namespace tarsk {

namespace {

// The keyed states are the macros LIGHTING, SPECULAR, FLAT, FOG and ALPHA_TEST, defined
// before the body: constants in a specialised program, uniforms in the single one. Light
// and stage lines are written per light and stage (with constant types, operations and
// sampler names).

constexpr const char* kVertexHead = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aCoords0;
layout(location = 4) in vec2 aCoords1;

uniform mat4 uWorldView;
uniform mat4 uProjection;
uniform mat3 uCameraToWorld;

uniform int uColourSource;  // 0 material, 1 vertex diffuse and ambient, 2 vertex emissive
uniform vec3 uAmbient;
uniform vec4 uMatDiffuse;
uniform vec3 uMatAmbient;
uniform vec3 uMatSpecular;
uniform float uMatPower;

uniform int uLightType[8];  // single program: 0 off, 1 directional, 2 point, 3 spot
uniform vec3 uLightDiffuse[8];
uniform vec3 uLightSpecular[8];
uniform vec3 uLightAmbient[8];
uniform vec3 uLightPosition[8];   // camera space
uniform vec3 uLightDirection[8];  // camera space, unit
uniform float uLightRange[8];
uniform vec3 uLightAttenuation[8];
uniform vec3 uLightSpot[8];  // cos(theta / 2), cos(phi / 2), falloff

uniform mat4 uTexMatrix[8];

out vec4 vDiffuse;
flat out vec4 vDiffuseFlat;
out vec3 vSpecular;
flat out vec3 vSpecularFlat;
out float vDepth;
)";

// stageCoords takes the camera-space normal (source 1), the position (2), the eye vector reflected
// about the normal (3), or otherwise a vertex set with z 0. Kind 1 then applies the texture
// matrix, and kind 2 the camera-to-world rotation. In addLight, a spot light fades between the
// outer and inner cosines by the falloff power: with rho halfway between them and falloff 2, the
// factor is scaled by 0.25. The text ends inside the LIGHTING block of main, so the light lines
// follow it.
constexpr const char* kVertexBody = R"(
vec3 stageCoords(int source, int set, int kind, mat4 matrix, vec3 n, vec3 p, vec3 pe) {
    vec3 c;
    if (source == 1) c = n;
    else if (source == 2) c = p;
    else if (source == 3) c = reflect(pe, n);
    else c = vec3(set == 1 ? aCoords1 : aCoords0, 0.0);
    if (kind == 1) c = (matrix * vec4(c, 1.0)).xyz;
    else if (kind == 2) c = uCameraToWorld * c;
    return c;
}

// Light i of the type (0 off) added to the sums.
void addLight(int i, int type, vec3 n, vec3 p, vec3 eye, inout vec3 ambient, inout vec3 lit, inout vec3 shine) {
    if (type == 0) return;
    vec3 l;
    float factor = 1.0;
    if (type == 1) {
        l = -uLightDirection[i];
    } else {
        vec3 d = uLightPosition[i] - p;
        float dist = length(d);
        if (dist > uLightRange[i]) return;
        l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
        vec3 a = uLightAttenuation[i];
        factor = 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-20);
        if (type == 3) {
            float rho = dot(uLightDirection[i], -l);
            vec3 s = uLightSpot[i];
            if (rho <= s.y) return;
            if (rho <= s.x) factor *= pow((rho - s.y) / (s.x - s.y), s.z);
        }
    }
    ambient += uLightAmbient[i] * factor;
    float d = max(dot(n, l), 0.0);
    lit += uLightDiffuse[i] * (d * factor);
    if (SPECULAR && d > 0.0) {
        float h = max(dot(n, normalize(eye + l)), 0.0);
        shine += uLightSpecular[i] * (pow(h, uMatPower) * factor);
    }
}

void main() {
    vec4 p = uWorldView * vec4(aPosition, 1.0);
    gl_Position = uProjection * p;
    vDepth = p.z;
    // Normals by the cofactors of the linear part: its inverse transpose times the
    // determinant, turned round when that is negative (the length goes below).
    mat3 m = mat3(uWorldView);
    mat3 cofactors = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vec3 n = cofactors * aNormal;
    if (dot(m[0], cofactors[0]) < 0.0) n = -n;
    float nl = length(n);
    n = nl > 0.0 ? n / nl : n;

    vec4 diffuse = aColour;
    vec3 specular = vec3(0.0);
    if (LIGHTING) {
        vec4 md = uColourSource == 1 ? aColour : uMatDiffuse;
        vec3 ma = uColourSource == 1 ? aColour.rgb : uMatAmbient;
        vec3 me = uColourSource == 2 ? aColour.rgb : vec3(0.0);
        vec3 ambient = uAmbient, lit = vec3(0.0), shine = vec3(0.0);
        vec3 eye = -normalize(p.xyz);
)";

// After the light lines.
constexpr const char* kVertexTail = R"(        diffuse = vec4(clamp(me + ma * ambient + md.rgb * lit, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
        specular = clamp(uMatSpecular * shine, 0.0, 1.0);
    }
    vDiffuse = diffuse;
    vDiffuseFlat = diffuse;
    vSpecular = specular;
    vSpecularFlat = specular;

    vec3 pe = normalize(p.xyz);
)";

// combine works as follows: op 1 mixes by texture alpha, 3 adds, 4 is a dot3 of both colours
// centred on 0.5 and scaled by 4, 5 doubles the product, 6 takes the texture, and any other op (2
// included) multiplies. Alpha op 0 multiplies, 2 takes the texture alpha, and any other value
// keeps the current alpha.
constexpr const char* kFragmentHead = R"(in vec4 vDiffuse;
flat in vec4 vDiffuseFlat;
in vec3 vSpecular;
flat in vec3 vSpecularFlat;
in float vDepth;

uniform float uFogNear;
uniform float uFogFar;
uniform vec3 uFogColour;
uniform float uAlphaReference;

out vec4 fragColour;

vec4 combine(int op, int alphaOp, vec4 t, vec4 cur) {
    vec3 c;
    if (op == 1) c = mix(cur.rgb, t.rgb, t.a);
    else if (op == 3) c = min(t.rgb + cur.rgb, 1.0);
    else if (op == 4) c = vec3(clamp(4.0 * dot(t.rgb - 0.5, cur.rgb - 0.5), 0.0, 1.0));
    else if (op == 5) c = min(2.0 * t.rgb * cur.rgb, 1.0);
    else if (op == 6) c = t.rgb;
    else c = t.rgb * cur.rgb;
    float a = alphaOp == 0 ? t.a * cur.a : alphaOp == 2 ? t.a : cur.a;
    return vec4(c, a);
}

void main() {
    vec4 cur = FLAT ? vDiffuseFlat : vDiffuse;
)";

// f is 1 (no fog) at uFogNear and 0 (all fog colour) at uFogFar. For example, near 10, far 50 and
// depth 30 give f 0.5. Equal near and far give no fog. The alpha test rounds alpha to 0..255 and
// keeps the fragment only when it is strictly above the reference.
constexpr const char* kFragmentTail = R"(    if (SPECULAR) cur.rgb = min(cur.rgb + (FLAT ? vSpecularFlat : vSpecular), 1.0);
    if (FOG) {
        float f = uFogFar == uFogNear ? 1.0 : clamp((uFogFar - vDepth) / (uFogFar - uFogNear), 0.0, 1.0);
        cur.rgb = mix(uFogColour, cur.rgb, f);
    }
    if (ALPHA_TEST && !(floor(cur.a * 255.0 + 0.5) > uAlphaReference)) discard;
    fragColour = cur;
}
)";

// The #defines map the macro names onto uniforms, so the same body text serves both kinds of
// program.
constexpr const char* kSingleVertexStates = R"(uniform bool uLighting;
uniform bool uSpecular;
uniform int uStageCount;
uniform int uCoordSource[8];
uniform int uCoordSet[8];
uniform int uTransformKind[8];
#define LIGHTING uLighting
#define SPECULAR uSpecular
)";

constexpr const char* kSingleFragmentStates = R"(uniform bool uFlat;
uniform bool uSpecular;
uniform bool uFog;
uniform bool uAlphaTest;
uniform int uStageCount;
uniform int uColourOp[8];
uniform int uAlphaOp[8];
uniform bool uCube[8];
#define FLAT uFlat
#define SPECULAR uSpecular
#define FOG uFog
#define ALPHA_TEST uAlphaTest
)";

// The GLSL literal used in a #define of a keyed state.
std::string boolean(bool value) { return value ? "true" : "false"; }

// The single program always declares all eight stages; a specialised one declares only as many as
// its key counts.
int32_t stagesOf(const SceneProgramKey& key) { return key.single ? 8 : key.stageCount; }

// With no stages there is no array at all, since GLSL arrays need a size above zero.
std::string coordsDeclaration(const char* direction, int32_t stages) {
    return stages ? std::string(direction) + " vec3 vCoords[" + std::to_string(stages) + "];\n" : std::string();
}

}  // namespace

// The state declarations must come before kVertexBody, which uses the macros. The light lines go
// between the body and the tail. The stage lines come after the tail, where n, p and pe exist.
std::string sceneVertexShaderSource(const SceneProgramKey& key) {
    int32_t stages = stagesOf(key);
    std::string source = kVertexHead + coordsDeclaration("out", stages);
    if (key.single) {
        source += kSingleVertexStates;
    } else {
        source += "#define LIGHTING " + boolean(key.lighting) + "\n#define SPECULAR " + boolean(key.specular) + "\n";
    }
    source += kVertexBody;
    if (key.single) {
        // A light of type 0 returns at once inside addLight, so looping over all eight is
        // harmless.
        source += "        for (int i = 0; i < 8; ++i) addLight(i, uLightType[i], n, p.xyz, eye, ambient, lit, shine);\n";
    } else {
        // Only lights with a nonzero type get a line. For example, lightTypes {1,0,2,...} writes
        // addLight(0, 1, ...) and addLight(2, 2, ...).
        for (size_t i = 0; i < key.lightTypes.size(); ++i)
            if (key.lightTypes[i])
                source += "        addLight(" + std::to_string(i) + ", " + std::to_string(key.lightTypes[i]) +
                          ", n, p.xyz, eye, ambient, lit, shine);\n";
    }
    source += kVertexTail;
    for (int32_t i = 0; i < stages; ++i) {
        std::string n = std::to_string(i);
        const SceneStageKey& s = key.stages[size_t(i)];
        std::string call = key.single ? "stageCoords(uCoordSource[" + n + "], uCoordSet[" + n + "], uTransformKind[" + n + "]"
                                      : "stageCoords(" + std::to_string(s.coordSource) + ", " + std::to_string(s.coordSet) +
                                            ", " + std::to_string(s.transformKind);
        // In the single program a stage at or past uStageCount leaves its vCoords unwritten; the
        // fragment side skips that stage by the same test.
        source += std::string(key.single ? "    if (uStageCount > " + n + ") " : "    ") + "vCoords[" + n + "] = " + call +
                  ", uTexMatrix[" + n + "], n, p.xyz, pe);\n";
    }
    return source + "}\n";
}

std::string sceneFragmentShaderSource(const SceneProgramKey& key) {
    int32_t stages = stagesOf(key);
    std::string source = "#version 330 core\n" + coordsDeclaration("in", stages);
    for (int32_t i = 0; i < stages; ++i) {
        std::string n = std::to_string(i);
        // A specialised program declares only the sampler kind its stage line reads. The single
        // program declares both kinds and picks one at run time by uCube.
        if (key.single || !key.stages[size_t(i)].cube) source += "uniform sampler2D uTexture" + n + ";\n";
        if (key.single || key.stages[size_t(i)].cube) source += "uniform samplerCube uCubeTexture" + n + ";\n";
    }
    if (key.single) {
        source += kSingleFragmentStates;
    } else {
        source += "#define FLAT " + boolean(key.flat) + "\n#define SPECULAR " + boolean(key.specular) + "\n#define FOG " +
                  boolean(key.fog) + "\n#define ALPHA_TEST " + boolean(key.alphaTest) + "\n";
    }
    source += kFragmentHead;
    for (int32_t i = 0; i < stages; ++i) {
        std::string n = std::to_string(i);
        const SceneStageKey& s = key.stages[size_t(i)];
        std::string flat = "texture(uTexture" + n + ", vCoords[" + n + "].xy)";
        std::string cube = "texture(uCubeTexture" + n + ", vCoords[" + n + "])";
        if (key.single) {
            source += "    if (uStageCount > " + n + ") cur = combine(uColourOp[" + n + "], uAlphaOp[" + n + "], uCube[" + n +
                      "] ? " + cube + " : " + flat + ", cur);\n";
        } else {
            // Each stage combines with the colour left by the one before it, starting from the
            // vertex colour. For example, stage 0 modulate then stage 1 add gives min(t1 + t0 ×
            // vertex, 1).
            source += "    cur = combine(" + std::to_string(s.colourOp) + ", " + std::to_string(s.alphaOp) + ", " +
                      (s.cube ? cube : flat) + ", cur);\n";
        }
    }
    return source + kFragmentTail;
}

}  // namespace tarsk
