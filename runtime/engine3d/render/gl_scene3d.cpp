/*
 * Draws 3D batches through GL into a scene target, caching GL state and shader programs so only
 * changed state reaches the driver. A frame runs beginFrame, then setters for viewport,
 * transforms, fog, z mode, material and layer passes, then drawTriangles or drawRanges, then
 * endFrame. Setters store values and raise dirty_ bits; prepareDraw calls flushState, which
 * resolves and binds texture stages, picks or builds a program keyed on the state (or one single
 * program taking the keyed states as uniforms), and uploads only the dirty groups. GL calls are
 * counted in glCalls_, the area the viewports cover is reported to the target at endFrame, and
 * each draw is also handed to the DrawRecorder while it records.
 */
#include "runtime/engine3d/render/gl_scene3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/engine3d/render/scene_shader.h"
#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_device.h"
#include "runtime/graphics/gl/gl_program.h"
#include "runtime/graphics/gl/gl_sync.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/gl/gx_mesh.h"

namespace tarsk {

using math3d::Transform;
using math3d::Vec3;

namespace {

// A colour as the device stores it: 8 bits per channel, truncated.
float truncated(float v) { return float(std::clamp(int(v * 255.0f), 0, 255)) / 255.0f; }
// Each channel goes through the scalar version: 0.5 becomes int(127.5) = 127, then 127/255, about
// 0.498; values outside 0..1 clamp to 0 or 1.
Rgb truncated(const Rgb& c) { return {truncated(c[0]), truncated(c[1]), truncated(c[2])}; }

// Axis c fills column c of the column-major GL matrix, translation last, bottom row 0, 0, 0, 1, so
// applying it to (x, y, z, 1) gives x·i + y·j + z·k + t.
void toGl(const Transform& t, float out[16]) {
    const Vec3* axes[4] = {&t.m.i, &t.m.j, &t.m.k, &t.t};
    for (int c = 0; c < 4; ++c) {
        out[c * 4 + 0] = axes[c]->x;
        out[c * 4 + 1] = axes[c]->y;
        out[c * 4 + 2] = axes[c]->z;
        out[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
}

// The row-vector projection with its depth range 0..w moved to GL's -w..w and y turned
// over, so the image's top row lands in the target's first row.
void projectionToGl(const Matrix4& p, float out[16]) {
    // Writing p[c][r] at column-major position (row r, column c) transposes the row-vector matrix;
    // the y output is negated and the depth output becomes 2z − w, so depth 0 gives −w and depth w
    // gives w.
    for (int c = 0; c < 4; ++c) {
        out[c * 4 + 0] = p[c][0];
        out[c * 4 + 1] = -p[c][1];
        out[c * 4 + 2] = 2 * p[c][2] - p[c][3];
        out[c * 4 + 3] = p[c][3];
    }
}

bool isCubeStage(const TextureStageState& stage) {
    // A stage uses a cube map only when it asks for one and its canvas carries CV_CUBE; otherwise
    // it takes the 2D path.
    return stage.cube && stage.canvas && (stage.canvas->flags() & CV_CUBE);
}

}  // namespace

bool operator==(const TextureStageState& a, const TextureStageState& b) {
    // The matrix is compared bytewise, so −0 and 0 count as different stages.
    return a.canvas == b.canvas && a.cube == b.cube && a.addressU == b.addressU && a.addressV == b.addressV &&
           a.source == b.source && a.coordinateSet == b.coordinateSet && a.transformKind == b.transformKind &&
           std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0 && a.colourOp == b.colourOp && a.alphaOp == b.alphaOp;
}

bool operator==(const RenderMaterial& a, const RenderMaterial& b) {
    if (a.colour != b.colour || a.alpha != b.alpha || a.shininess != b.shininess || a.blend != b.blend || a.fx != b.fx ||
        a.stageCount != b.stageCount)
        return false;
    // Only the first stageCount stages are compared, so leftover entries past the count never make
    // materials differ.
    for (int32_t i = 0; i < a.stageCount; ++i)
        if (!(a.stages[size_t(i)] == b.stages[size_t(i)])) return false;
    return true;
}

// A location stays −1 when the linked program lacks that uniform, and GL ignores uploads to −1, so
// one struct serves every program variant.
struct GlScene3D::Program {
    GLuint id = 0;
    bool single = false;
    GLint worldView, projection, cameraToWorld, colourSource, ambient, matDiffuse, matAmbient, matSpecular,
        matPower, fogNear, fogFar, fogColour, alphaReference;
    GLint lightType, lightDiffuse, lightSpecular, lightAmbient, lightPosition, lightDirection, lightRange,
        lightAttenuation, lightSpot, texMatrix;
    // The keyed states, in the single program only.
    GLint lighting, specular, flat, fog, alphaTest, stageCount, coordSource, coordSet, transformKind, colourOp, alphaOp,
        cube;
    ~Program() {
        if (id) glDeleteProgram(id);
    }
};

// Remembering which surface and version each face came from lets cubeTextureOf skip faces that
// have not changed.
struct GlScene3D::CubeCopy {
    GLuint texture = 0;
    std::array<uint64_t, 6> versions{};
    std::array<const Surface*, 6> faces{};
    ~CubeCopy() {
        if (texture) glDeleteTextures(1, &texture);
    }
};

std::unique_ptr<GlScene3D> GlScene3D::create(GlDevice& device, SceneShaders shaders, SceneShaderSources sources) {
    std::unique_ptr<GlScene3D> scene(new GlScene3D(device, shaders, sources));
    // build runs straight after construction, so the samplers and the white texture exist before
    // any frame.
    scene->build();
    return scene;
}

GlScene3D::GlScene3D(GlDevice& device, SceneShaders shaders, SceneShaderSources sources)
    : device_(device), shaders_(shaders), sources_(sources) {}

GlScene3D::~GlScene3D() {
    // The context must be current because clearing cubes_ and programs_ deletes their GL textures
    // and programs.
    device_.makeCurrent();
    cubes_.clear();
    programs_.clear();
    glDeleteSamplers(4, samplers_);
    if (white_) glDeleteTextures(1, &white_);
}

void GlScene3D::build() {
    device_.makeCurrent();
    glGenSamplers(4, samplers_);
    for (int i = 0; i < 4; ++i) {
        // Sampler i clamps U when bit 0 is set and V when bit 1 is set: sampler 0 repeats both
        // ways, sampler 3 clamps both; bindStages picks the index the same way.
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, (i & 1) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, (i & 2) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // Stages whose frame does not exist sample white.
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    // With only level 0 defined, max level 0 keeps the texture complete under the samplers'
    // mipmapped min filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The unit count caps how many material stages resolveStages uses.
    textureUnits_ = maxTextureUnits();
}

std::unique_ptr<GlScene3D::Program> GlScene3D::buildProgram(const SceneProgramKey& key) {
    std::string log;
    GLuint id = linkShaderProgram(sources_.vertex(key).c_str(), sources_.fragment(key).c_str(), &log);
    // A failed link returns null, which useProgramFor stores under the key, so the key is not
    // rebuilt and its draws fail.
    if (!id) {
        std::fprintf(stderr, "3D scene: a shader program does not build: %s\n", log.c_str());
        return nullptr;
    }
    auto program = std::make_unique<Program>();
    Program& p = *program;
    p.id = id;
    p.single = key.single;
    auto at = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.worldView = at("uWorldView");
    p.projection = at("uProjection");
    p.cameraToWorld = at("uCameraToWorld");
    p.colourSource = at("uColourSource");
    p.ambient = at("uAmbient");
    p.matDiffuse = at("uMatDiffuse");
    p.matAmbient = at("uMatAmbient");
    p.matSpecular = at("uMatSpecular");
    p.matPower = at("uMatPower");
    p.fogNear = at("uFogNear");
    p.fogFar = at("uFogFar");
    p.fogColour = at("uFogColour");
    p.alphaReference = at("uAlphaReference");
    p.lightType = at("uLightType");
    p.lightDiffuse = at("uLightDiffuse");
    p.lightSpecular = at("uLightSpecular");
    p.lightAmbient = at("uLightAmbient");
    p.lightPosition = at("uLightPosition");
    p.lightDirection = at("uLightDirection");
    p.lightRange = at("uLightRange");
    p.lightAttenuation = at("uLightAttenuation");
    p.lightSpot = at("uLightSpot");
    p.texMatrix = at("uTexMatrix");
    p.lighting = at("uLighting");
    p.specular = at("uSpecular");
    p.flat = at("uFlat");
    p.fog = at("uFog");
    p.alphaTest = at("uAlphaTest");
    p.stageCount = at("uStageCount");
    p.coordSource = at("uCoordSource");
    p.coordSet = at("uCoordSet");
    p.transformKind = at("uTransformKind");
    p.colourOp = at("uColourOp");
    p.alphaOp = at("uAlphaOp");
    p.cube = at("uCube");
    // Stage i samples unit i (2D) or unit 8 + i (cube).
    glUseProgram(p.id);
    for (int i = 0; i < kMaxTextureStages; ++i) {
        std::string n = std::to_string(i);
        glUniform1i(at(("uTexture" + n).c_str()), i);
        glUniform1i(at(("uCubeTexture" + n).c_str()), kMaxTextureStages + i);
    }
    // The glUseProgram plus two sampler uniforms per stage; location lookups are not counted.
    glCalls_ += 2 * kMaxTextureStages + 1;
    return program;
}

bool GlScene3D::useProgramFor(const SceneProgramKey& key) {
    auto found = programs_.find(key);
    // Building on first use and storing even a null result means each key is built at most once.
    if (found == programs_.end()) found = programs_.emplace(key, buildProgram(key)).first;
    Program* program = found->second.get();
    // Already current, so nothing is bound; a null program keeps failing here without rebinding.
    if (program == program_) return program != nullptr;
    program_ = program;
    if (!program) return false;
    glUseProgram(program->id);
    ++glCalls_;
    // Uniform values belong to each program: the new one takes every group.
    dirty_ |= kUniformGroups;
    return true;
}

SceneProgramKey GlScene3D::stateKey() const {
    SceneProgramKey key;
    int32_t fx = material_.fx;
    // Layer passes drop lighting, specular and alpha test; full-bright keeps lighting on in the
    // key but leaves every light type 0.
    key.lighting = !layerPass_;
    if (key.lighting && !(fx & kFxFullBright))
        for (int i = 0; i < kMaxLights; ++i)
            if (lightOn_[i]) key.lightTypes[size_t(i)] = uint8_t(lights_[size_t(i)].type);
    key.specular = material_.shininess > 0 && !layerPass_;
    key.flat = (fx & kFxFlat) != 0;
    key.fog = fogMode_ == 1 && !(fx & kFxNoFog);
    key.alphaTest = (fx & kFxAlphaTest) != 0 && !layerPass_;
    key.stageCount = uint8_t(resolvedCount_);
    for (int32_t i = 0; i < resolvedCount_; ++i) key.stages[size_t(i)] = resolved_[size_t(i)].key;
    return key;
}

void GlScene3D::enable(uint32_t cap, bool on) {
    auto it = enabled_.find(cap);
    // Skipping repeats saves calls; beginFrame empties the cache because other context users may
    // change caps.
    if (it != enabled_.end() && it->second == on) return;
    enabled_[cap] = on;
    on ? glEnable(cap) : glDisable(cap);
    ++glCalls_;
}

bool GlScene3D::beginFrame(const std::vector<const LightRecord*>& lights) {
    if (!target_) return false;
    device_.makeCurrent();
    target_->attachDepthBuffer();
    frameSurface_ = &target_->currentSurface();
    // The frame counts as begun only after beginRender succeeds.
    if (!beginRender(device_, *frameSurface_)) return false;
    // beginRender binds the target and sets a viewport of its own.
    viewport_ = {0, 0, target_->width(), target_->height()};
    // Forgetting the current program makes the next flushState bind one.
    program_ = nullptr;
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPolygonMode(GL_FRONT_AND_BACK, wireframe_ ? GL_LINE : GL_FILL);
    glCalls_ += 3;
    for (int i = 0; i < kMaxLights; ++i) {
        // Slots past the given list keep their old records but are switched off; lights beyond
        // kMaxLights are ignored.
        lightOn_[i] = i < int(lights.size());
        if (lightOn_[i]) lights_[i] = *lights[i];
    }
    // Other GL users (presenting, copies) may have changed any state since the last frame.
    enabled_.clear();
    // −1 matches no real state, so the first blend, cull, depth-mask and z-mode requests all reach
    // GL.
    blendState_ = cullState_ = depthMaskState_ = zMode_ = -1;
    boundArray_ = 0;
    materialSet_ = false;
    dirty_ = ~0u;
    // The touched rectangle starts inverted (left and top at INT32_MAX, right and bottom at
    // INT32_MIN), and each setViewport widens it.
    touched_[0] = touched_[1] = INT32_MAX;
    touched_[2] = touched_[3] = INT32_MIN;
    inFrame_ = true;
    drawsFailed_ = false;
    // The recorder rereads its variable each frame and writes a pass record only when a file is
    // open.
    recorder_.beginPass(target_->width(), target_->height());
    return true;
}

void GlScene3D::endFrame() {
    if (!inFrame_) return;
    inFrame_ = false;
    glBindVertexArray(0);
    boundArray_ = 0;
    glUseProgram(0);
    program_ = nullptr;
    // Presenting and canvas copies share the context: they draw filled whatever WireFrame says.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    endRender(*frameSurface_);
    recorder_.endPass();
    // A frame without setViewport leaves left above right, so nothing is reported as touched.
    if (touched_[0] < touched_[2] && touched_[1] < touched_[3])
        target_->touch({touched_[0], touched_[1], touched_[2], touched_[3]});
}

void GlScene3D::setViewport(const Viewport& viewport) {
    viewport_ = viewport;
    // GL rejects negative sizes, so they go as zero; viewport_ keeps the values as given.
    glViewport(viewport.x, viewport.y, std::max(viewport.width, 0), std::max(viewport.height, 0));
    ++glCalls_;
    if (inFrame_) recorder_.viewport(viewport.x, viewport.y, std::max(viewport.width, 0), std::max(viewport.height, 0));
    if (!target_) return;
    // The rectangle grows by the viewport clipped to the target: x = −10 with width 50 on a
    // 40-wide target adds columns 0 to 40.
    touched_[0] = std::min(touched_[0], std::max(viewport.x, 0));
    touched_[1] = std::min(touched_[1], std::max(viewport.y, 0));
    touched_[2] = std::max(touched_[2], std::min(viewport.x + viewport.width, target_->width()));
    touched_[3] = std::max(touched_[3], std::min(viewport.y + viewport.height, target_->height()));
}

void GlScene3D::clear(bool colour, bool z, const Rgb& rgb) {
    if (!colour && !z) return;
    // A viewport over the whole target clears without the scissor: the driver's fast clear.
    bool whole = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= target_->width() &&
                 viewport_.y + viewport_.height >= target_->height();
    enable(GL_SCISSOR_TEST, !whole);
    glScissor(viewport_.x, viewport_.y, std::max(viewport_.width, 0), std::max(viewport_.height, 0));
    GLbitfield bits = 0;
    if (colour) {
        Rgb c = truncated(rgb);
        glClearColor(c[0], c[1], c[2], 1.0f);
        // The colour mask also limits glClear, so every channel is opened first.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (z) {
        glClearDepth(1.0);
        // glClear clears depth only while depth writes are on, so the mask is raised unless
        // already known on.
        if (depthMaskState_ != 1) glDepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(bits);
    // The recorder gets the same truncated colour GL cleared with, or zeros when colour was not
    // cleared.
    Rgb recorded = colour ? truncated(rgb) : Rgb{0, 0, 0};
    recorder_.clear(colour, z, recorded.data());
    // The depth mask of the z mode in force.
    if (z && depthMaskState_ == 0) glDepthMask(GL_FALSE);
    enable(GL_SCISSOR_TEST, false);
    glCalls_ += 4;
}

void GlScene3D::setProjection(const Matrix4& projection) {
    if (projection == projection_ && !(dirty_ & kProjection)) return;
    projection_ = projection;
    dirty_ |= kProjection;
}

void GlScene3D::setViewTransform(const Transform& view) {
    view_ = view;
    // flushState composes the inverse with the world transform, uploadLights moves lights by it,
    // and the view's axes become uCameraToWorld.
    toCamera_ = math3d::inverse(view);
    dirty_ |= kTransforms | kView | kLights | kStages;
}

void GlScene3D::setWorldTransform(const Transform& world) {
    // A bytewise compare skips identical transforms; −0 against 0 counts as a change.
    if (std::memcmp(&world, &world_, sizeof world) == 0) return;
    world_ = world;
    dirty_ |= kTransforms;
}

void GlScene3D::setFog(float near, float far, const Rgb& rgb, int32_t mode) {
    fogNear_ = near;
    fogFar_ = far;
    fogColour_ = truncated(rgb);
    fogMode_ = mode;
    dirty_ |= kFog;
}

void GlScene3D::setZMode(int32_t mode) {
    if (mode == zMode_) return;
    zMode_ = mode;
    // Mode 1 turns the depth test off, mode 0 tests and writes, any other mode tests with LEQUAL
    // without writing.
    enable(GL_DEPTH_TEST, mode != 1);
    glDepthFunc(GL_LEQUAL);
    bool write = mode == 0;
    if (depthMaskState_ != int(write)) {
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        depthMaskState_ = int(write);
        ++glCalls_;
    }
    ++glCalls_;
}

void GlScene3D::setCullFlip(bool flip) {
    cullFlip_ = flip;
    applyCulling();
}

void GlScene3D::applyCulling() {
    // Culling follows kFxNoCulling on every call through the enable cache, while the winding is
    // resent only when the flip changes.
    enable(GL_CULL_FACE, !(material_.fx & kFxNoCulling));
    // The y turn-over makes the clockwise front faces counter-clockwise on the target.
    int32_t state = cullFlip_ ? 1 : 0;
    if (state == cullState_) return;
    cullState_ = state;
    glFrontFace(cullFlip_ ? GL_CW : GL_CCW);
    glCullFace(GL_BACK);
    glCalls_ += 2;
}

void GlScene3D::applyBlend() {
    int32_t mode = material_.blend;
    if (layerPass_) {
        // A layer pass blends by its own colour op: blend-texture-alpha takes mode 1, add takes
        // mode 4, any other op multiplies with mode 2.
        mode = layer_.colourOp == TextureColourOp::kBlendTextureAlpha ? 1
               : layer_.colourOp == TextureColourOp::kAdd             ? 4
                                                                      : 2;
    }
    if (mode == blendState_) return;
    blendState_ = mode;
    enable(GL_BLEND, mode != 0);
    // Mode 0 just disables blending; 1 is alpha blending, 2 multiplies by the target, 3 adds
    // scaled by source alpha, 4 adds.
    switch (mode) {
        case 1: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        case 2: glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
        case 3: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
        case 4: glBlendFunc(GL_ONE, GL_ONE); break;
        default: break;
    }
    ++glCalls_;
}

void GlScene3D::setRenderState(const RenderMaterial& material) {
    if (materialSet_ && material == material_) return;
    // Stages are compared apart from the rest, so a material differing only in colour or fx avoids
    // re-resolving and rebinding textures.
    bool stagesChanged = !materialSet_ || material.stageCount != material_.stageCount;
    for (int32_t i = 0; !stagesChanged && i < material.stageCount; ++i)
        stagesChanged = !(material.stages[size_t(i)] == material_.stages[size_t(i)]);
    material_ = material;
    materialSet_ = true;
    // Lights and fog are dirtied too, since fx flags such as full-bright and no-fog change what
    // those uploads send.
    dirty_ |= kMaterial | kLights | kFog;
    if (stagesChanged) dirty_ |= kStages;
    applyBlend();
    applyCulling();
}

void GlScene3D::setLayerPass(const TextureStageState& layer) {
    layerPass_ = true;
    layer_ = layer;
    dirty_ |= kMaterial | kStages;
    applyBlend();
}

void GlScene3D::endLayerPasses() {
    layerPass_ = false;
    dirty_ |= kMaterial | kStages;
    applyBlend();
}

void GlScene3D::setAmbient(const Rgb& rgb) {
    ambient_ = truncated(rgb);
    dirty_ |= kMaterial;
}

void GlScene3D::setWireframe(bool on) {
    wireframe_ = on;
    if (inFrame_) glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

void GlScene3D::setDither(bool on) {
    device_.makeCurrent();
    enable(GL_DITHER, on);
}

void GlScene3D::setAntiAlias(bool on) {
    device_.makeCurrent();
    enable(GL_POLYGON_SMOOTH, on);
}

void GlScene3D::uploadLights() {
    const Program& p = *program_;
    const Transform& toCamera = toCamera_;
    GLint type[kMaxLights];
    float diffuse[kMaxLights * 3], specular[kMaxLights * 3], ambient[kMaxLights * 3], position[kMaxLights * 3],
        direction[kMaxLights * 3], range[kMaxLights], attenuation[kMaxLights * 3], spot[kMaxLights * 3];
    // Full-bright brushes are lit by the ambient colour alone.
    bool lightsOff = material_.fx & kFxFullBright;
    for (int i = 0; i < kMaxLights; ++i) {
        const LightRecord& l = lights_[i];
        // Type 0 is sent for lights that are off, and for every light under a full-bright
        // material.
        type[i] = lightOn_[i] && !lightsOff ? int(l.type) : 0;
        Vec3 pos = math3d::applyPoint(toCamera, l.position);
        // Positions and directions go to camera space; directions are renormalized so a scaling
        // view still yields unit vectors.
        Vec3 dir = math3d::normalized(toCamera.m * l.direction);
        float values[8][3] = {{l.diffuse[0], l.diffuse[1], l.diffuse[2]},
                              {l.specular[0], l.specular[1], l.specular[2]},
                              {l.ambient[0], l.ambient[1], l.ambient[2]},
                              {pos.x, pos.y, pos.z},
                              {dir.x, dir.y, dir.z},
                              {l.attenuation0, l.attenuation1, l.attenuation2},
                              {std::cos(l.theta / 2), std::cos(l.phi / 2), l.falloff}};
        float* outs[7] = {diffuse, specular, ambient, position, direction, attenuation, spot};
        // Light i's triples land at offset i × 3, the packed layout glUniform3fv reads for a vec3
        // array.
        for (int k = 0; k < 7; ++k) std::memcpy(outs[k] + i * 3, values[k], sizeof values[k]);
        range[i] = l.range;
    }
    glUniform1iv(p.lightType, kMaxLights, type);
    glUniform3fv(p.lightDiffuse, kMaxLights, diffuse);
    glUniform3fv(p.lightSpecular, kMaxLights, specular);
    glUniform3fv(p.lightAmbient, kMaxLights, ambient);
    glUniform3fv(p.lightPosition, kMaxLights, position);
    glUniform3fv(p.lightDirection, kMaxLights, direction);
    glUniform1fv(p.lightRange, kMaxLights, range);
    glUniform3fv(p.lightAttenuation, kMaxLights, attenuation);
    glUniform3fv(p.lightSpot, kMaxLights, spot);
    glCalls_ += 9;
}

uint32_t GlScene3D::cubeTextureOf(gxCanvas& canvas) {
    // One copy per canvas, created empty on first use.
    std::unique_ptr<CubeCopy>& copy = cubes_[&canvas];
    if (!copy) copy = std::make_unique<CubeCopy>();
    Surface* selected = &canvas.currentSurface();
    // Canvas faces: -X, +Z, +X, -Z, +Y, -Y.
    static constexpr GLenum kTargets[6] = {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
                                           GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
                                           GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y};
    bool fresh = copy->texture == 0;
    if (fresh) glGenTextures(1, &copy->texture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, copy->texture);
    // selectFace changes the canvas's current surface, so the face selected on entry is found in
    // the loop and selected again afterwards.
    int32_t restore = -1;
    for (int f = 0; f < 6; ++f) {
        canvas.selectFace(f);
        Surface& face = canvas.currentSurface();
        if (&face == selected) restore = f;
        syncForCpu(face);
        // A face is copied only when the texture is new, the canvas gives a different surface for
        // it, or its version changed.
        if (!fresh && copy->faces[f] == &face && copy->versions[f] == face.version) continue;
        copy->faces[f] = &face;
        copy->versions[f] = face.version;
        const SurfaceLevel& level = face.levels[0];
        std::vector<uint32_t>& words = device_.scratch();
        words.resize(size_t(level.width) * size_t(level.height));
        int32_t bpp = face.format.bytesPerPixel();
        // Pixels are converted one at a time from the face's format into BGRA words, stepping rows
        // by pitch so row padding is skipped.
        for (int32_t y = 0; y < level.height; ++y)
            for (int32_t x = 0; x < level.width; ++x)
                words[size_t(y) * level.width + x] = face.format.read(level.bytes.data() + size_t(y) * level.pitch + x * bpp);
        glTexImage2D(kTargets[f], 0, GL_RGBA8, level.width, level.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     words.data());
        ++glCalls_;
    }
    if (restore >= 0) canvas.selectFace(restore);
    if (fresh) {
        // Set once at creation: one level for the mipmapped samplers, and alpha read as 1 when the
        // canvas format has no alpha bits.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
        if (canvas.format().alphaMask() == 0) glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    return copy->texture;
}

uint32_t GlScene3D::textureFor(const TextureStageState& stage) {
    // A stage without a canvas samples the 1×1 white texture.
    if (!stage.canvas) return white_;
    if (isCubeStage(stage)) return cubeTextureOf(*stage.canvas);
    return textureOf(device_, stage.canvas->renderSurface());
}

void GlScene3D::resolveStages() {
    resolvedCount_ = 0;
    auto add = [&](const TextureStageState& s, TextureColourOp op, uint8_t alpha) {
        uint8_t kind = s.transformKind == TextureTransformKind::kAffine2         ? 1
                       : s.transformKind == TextureTransformKind::kCameraToWorld ? 2
                                                                                 : 0;
        // Each entry keeps the stage's address and its key: op, alpha value (0 modulate, 1
        // otherwise, 2 for a layer), cube flag, coordinate source, low bit of the coordinate set,
        // and transform kind (1 affine, 2 camera-to-world, 0 otherwise).
        resolved_[size_t(resolvedCount_++)] = {
            &s, {uint8_t(op), alpha, uint8_t(isCubeStage(s)), uint8_t(s.source), uint8_t(s.coordinateSet & 1), kind}};
    };
    if (layerPass_) {
        // The layer's texture colour and alpha alone.
        add(layer_, TextureColourOp(6), 2);
        return;
    }
    // Stages beyond the context's texture units are dropped.
    int32_t stages = std::min(material_.stageCount, textureUnits_);
    for (int i = 0; i < stages; ++i) {
        const TextureStageState& s = material_.stages[size_t(i)];
        // stageOps_ carries ops across materials: a kUnchanged stage keeps whatever op an earlier
        // material gave it.
        if (s.colourOp != TextureColourOp::kUnchanged) stageOps_[size_t(i)] = s.colourOp;
        // A stage whose operation was never set is disabled, and so are those after it.
        if (stageOps_[size_t(i)] == TextureColourOp::kUnchanged) break;
        add(s, stageOps_[size_t(i)], s.alphaOp == TextureAlphaOp::kModulate ? 0 : 1);
    }
}

void GlScene3D::bindStages() {
    for (int32_t i = 0; i < resolvedCount_; ++i) {
        const TextureStageState& s = *resolved_[size_t(i)].state;
        bool cube = resolved_[size_t(i)].key.cube;
        // Uploads bind to the active unit: keep them off the units already set.
        glActiveTexture(GL_TEXTURE0 + 2 * kMaxTextureStages - 1);
        GLuint texture = textureFor(s);
        // Cube stages are recorded as texture 0, which writeTexture skips; it reads 2D textures
        // only.
        stageTextures_[size_t(i)] = cube ? 0 : texture;
        // 2D stage i uses unit i and cube stage i uses unit kMaxTextureStages + i, matching the
        // sampler uniforms set in buildProgram.
        glActiveTexture(GL_TEXTURE0 + (cube ? kMaxTextureStages + i : i));
        glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texture);
        glBindSampler(cube ? kMaxTextureStages + i : i,
                      samplers_[(s.addressU == TextureAddress::kClamp ? 1 : 0) | (s.addressV == TextureAddress::kClamp ? 2 : 0)]);
        glCalls_ += 4;
    }
    glActiveTexture(GL_TEXTURE0);
    ++glCalls_;
}

void GlScene3D::uploadStageUniforms() {
    const Program& p = *program_;
    float matrices[kMaxTextureStages * 16] = {};
    for (int32_t i = 0; i < resolvedCount_; ++i) {
        const TextureStageState& s = *resolved_[size_t(i)].state;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) matrices[i * 16 + c * 4 + r] = s.matrix[c][r];
        matrices[i * 16 + 15] = 1;
    }
    glUniformMatrix4fv(p.texMatrix, kMaxTextureStages, GL_FALSE, matrices);
    ++glCalls_;
    // Per-key programs compile the other stage settings in; only the single program takes them as
    // uniforms.
    if (!p.single) return;
    GLint source[kMaxTextureStages] = {}, set[kMaxTextureStages] = {}, kind[kMaxTextureStages] = {},
          colourOp[kMaxTextureStages] = {}, alphaOp[kMaxTextureStages] = {}, cube[kMaxTextureStages] = {};
    for (int32_t i = 0; i < resolvedCount_; ++i) {
        const SceneStageKey& k = resolved_[size_t(i)].key;
        source[i] = k.coordSource, set[i] = k.coordSet, kind[i] = k.transformKind;
        colourOp[i] = k.colourOp, alphaOp[i] = k.alphaOp, cube[i] = k.cube;
    }
    glUniform1i(p.stageCount, resolvedCount_);
    glUniform1iv(p.coordSource, kMaxTextureStages, source);
    glUniform1iv(p.coordSet, kMaxTextureStages, set);
    glUniform1iv(p.transformKind, kMaxTextureStages, kind);
    glUniform1iv(p.colourOp, kMaxTextureStages, colourOp);
    glUniform1iv(p.alphaOp, kMaxTextureStages, alphaOp);
    glUniform1iv(p.cube, kMaxTextureStages, cube);
    glCalls_ += 7;
}

void GlScene3D::uploadMaterial() {
    const Program& p = *program_;
    const RenderMaterial& m = material_;
    int32_t fx = m.fx;
    float shine = std::clamp(m.shininess, 0.0f, 1.0f);
    // Full-bright sends white ambient, kFxSecondAmbient picks the second ambient colour, otherwise
    // the scene's ambient is used.
    Rgb ambient = (fx & kFxFullBright) ? Rgb{1, 1, 1} : (fx & kFxSecondAmbient) ? secondAmbient_ : ambient_;
    glUniform1i(p.colourSource, (fx & kFxVertexColours) ? 1 : (fx & kFxEmissiveVertexColours) ? 2 : 0);
    glUniform3f(p.ambient, ambient[0], ambient[1], ambient[2]);
    glUniform4f(p.matDiffuse, m.colour[0], m.colour[1], m.colour[2], m.alpha);
    glUniform3f(p.matAmbient, m.colour[0], m.colour[1], m.colour[2]);
    glUniform3f(p.matSpecular, shine, shine, shine);
    // Shininess 0..1 scales to a power of 0..128: 0.25 gives 32.
    glUniform1f(p.matPower, m.shininess * 128);
    // Alpha blending sends a reference of 0; otherwise alpha is scaled to 0..128, so alpha 0.5
    // gives 64.
    glUniform1f(p.alphaReference, (fx & kFxAlphaBlend) ? 0.0f : float(int(m.alpha * 128)));
    glCalls_ += 7;
    if (!p.single) return;
    SceneProgramKey state = stateKey();
    glUniform1i(p.lighting, state.lighting);
    glUniform1i(p.specular, state.specular);
    glUniform1i(p.flat, state.flat);
    glUniform1i(p.alphaTest, state.alphaTest);
    glCalls_ += 4;
}

bool GlScene3D::flushState() {
    if (dirty_ & kStages) {
        resolveStages();
        bindStages();
        // Rebound stages need their uniforms resent once a program is current, so the stage
        // dirtiness moves to kStageUniforms.
        dirty_ = (dirty_ & ~kStages) | kStageUniforms;
    }
    // A program is picked when none is current or a group feeding the key changed; a newly bound
    // one marks every uniform group dirty.
    if (!program_ || (dirty_ & (kStageUniforms | kMaterial | kFog | kLights))) {
        // On failure dirty_ stays set, so uploads wait for a draw whose state finds a working
        // program.
        if (!useProgramFor(shaders_ == SceneShaders::kSingle ? SceneProgramKey{.single = true} : stateKey())) return false;
    }
    const Program& p = *program_;
    if (dirty_ & kTransforms) {
        Transform worldView = math3d::compose(toCamera_, world_);
        float m[16];
        toGl(worldView, m);
        glUniformMatrix4fv(p.worldView, 1, GL_FALSE, m);
        ++glCalls_;
    }
    if (dirty_ & kView) {
        // The view's axes, normalized, go column by column to uCameraToWorld, dropping any scale.
        math3d::Matrix3 back{math3d::normalized(view_.m.i), math3d::normalized(view_.m.j), math3d::normalized(view_.m.k)};
        float c[9] = {back.i.x, back.i.y, back.i.z, back.j.x, back.j.y, back.j.z, back.k.x, back.k.y, back.k.z};
        glUniformMatrix3fv(p.cameraToWorld, 1, GL_FALSE, c);
        ++glCalls_;
    }
    if (dirty_ & kProjection) {
        float m[16];
        projectionToGl(projection_, m);
        glUniformMatrix4fv(p.projection, 1, GL_FALSE, m);
        ++glCalls_;
    }
    if (dirty_ & kLights) uploadLights();
    if (dirty_ & kMaterial) uploadMaterial();
    if (dirty_ & kStageUniforms) uploadStageUniforms();
    if (dirty_ & (kFog | kMaterial)) {
        if (p.single) glUniform1i(p.fog, fogMode_ == 1 && !(material_.fx & kFxNoFog));
        glUniform1f(p.fogNear, fogNear_);
        glUniform1f(p.fogFar, fogFar_);
        glUniform3f(p.fogColour, fogColour_[0], fogColour_[1], fogColour_[2]);
        glCalls_ += 4;
    }
    // Every dirty group has been sent, so all bits clear.
    dirty_ = 0;
    return true;
}

bool GlScene3D::prepareDraw(gxMesh& mesh) {
    if (!inFrame_) return false;
    // A frame with no z mode set draws with mode 0, depth test and write on.
    if (zMode_ < 0) setZMode(0);
    if (!flushState()) {
        // A failed flush drops the draw and sets drawsFailed_, which beginFrame clears.
        drawsFailed_ = true;
        return false;
    }
    if (mesh.vertexArray() != boundArray_) {
        boundArray_ = mesh.vertexArray();
        glBindVertexArray(boundArray_);
        ++glCalls_;
    }
    mesh.sendStagedVertices();
    return true;
}

void GlScene3D::drawTriangles(gxMesh& mesh, int32_t firstVertex, int32_t, int32_t firstTriangle, int32_t triangleCount) {
    if (triangleCount <= 0 || !prepareDraw(mesh)) return;
    // The offset is firstTriangle's byte position in the index buffer, and GL adds firstVertex to
    // each index.
    glDrawElementsBaseVertex(GL_TRIANGLES, triangleCount * 3, GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(std::size_t(firstTriangle) * gxMesh::kTriangleBytes), firstVertex);
    ++glCalls_;
    // The recorder reads vertices and indices back itself, after the GL draw.
    if (recorder_.recording()) recorder_.draw(recordedState(), mesh, firstVertex, firstTriangle, triangleCount);
}

void GlScene3D::drawRanges(gxMesh& mesh, const DrawRange* ranges, size_t count) {
    batchCounts_.clear();
    batchOffsets_.clear();
    batchBases_.clear();
    for (size_t i = 0; i < count; ++i) {
        // Empty ranges are skipped for both GL and the recorder, keeping the three arrays in step.
        if (ranges[i].triangleCount <= 0) continue;
        batchCounts_.push_back(ranges[i].triangleCount * 3);
        batchOffsets_.push_back(reinterpret_cast<const void*>(std::size_t(ranges[i].firstTriangle) * gxMesh::kTriangleBytes));
        batchBases_.push_back(ranges[i].firstVertex);
    }
    if (batchCounts_.empty() || !prepareDraw(mesh)) return;
    glMultiDrawElementsBaseVertex(GL_TRIANGLES, batchCounts_.data(), GL_UNSIGNED_SHORT, batchOffsets_.data(),
                                  GLsizei(batchCounts_.size()), batchBases_.data());
    ++glCalls_;
    if (recorder_.recording()) {
        RecordedDraw state = recordedState();
        // One draw record per non-empty range, all sharing the same state.
        for (size_t i = 0; i < count; ++i)
            if (ranges[i].triangleCount > 0)
                recorder_.draw(state, mesh, ranges[i].firstVertex, ranges[i].firstTriangle, ranges[i].triangleCount);
    }
}

RecordedDraw GlScene3D::recordedState() const {
    RecordedDraw d;
    // The unknown blend state −1 is recorded as 0.
    d.blend = std::max(blendState_, 0);
    // The same rules as setZMode: mode 1 tests nothing, only mode 0 writes.
    d.depthTest = zMode_ != 1;
    d.depthWrite = zMode_ == 0;
    d.cull = !(material_.fx & kFxNoCulling);
    d.frontClockwise = cullFlip_;
    // Layer passes record no vertex colours and leave the colour at its default.
    d.vertexColours = !layerPass_ && (material_.fx & (kFxVertexColours | kFxEmissiveVertexColours));
    toGl(math3d::compose(toCamera_, world_), d.worldView.data());
    projectionToGl(projection_, d.projection.data());
    if (!layerPass_) d.colour = {material_.colour[0], material_.colour[1], material_.colour[2], material_.alpha};
    for (int32_t i = 0; i < resolvedCount_; ++i) {
        const TextureStageState& s = *resolved_[size_t(i)].state;
        d.stages.push_back({stageTextures_[size_t(i)], s.addressU == TextureAddress::kClamp, s.addressV == TextureAddress::kClamp});
    }
    return d;
}

}  // namespace tarsk
