// gxScene3D on OpenGL 3.3 core. Every fixed-function state is kept in a cache; a GL state
// changes only when its value differs, and the uniforms of a state group go to the program
// only at the next draw after the group changed. Each draw uses the shader program made
// for its key of rarely changing states (scene_shader.h), built on its first use and kept
// (the GL driver keeps compiled programs on disk across runs). Renders into the GL copy
// of a canvas (the image's top row first, so read-backs match canvas rows).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "runtime/engine3d/render/draw_recorder.h"
#include "runtime/engine3d/render/gx_scene3d.h"
#include "runtime/engine3d/render/scene_shader.h"

namespace tarsk {

class GlDevice;
class gxCanvas;
struct Surface;

// Specialised programs, or the single program for every state (the reference).
enum class SceneShaders { kSpecialised, kSingle };

class GlScene3D final : public gxScene3D {
public:
    // Programs are built at their first draw; a state whose program does not build (a GL
    // without GLSL 3.30) draws nothing and fails the frame's draws (drawsFailed), the GL's
    // messages going to standard error once per state.
    static std::unique_ptr<GlScene3D> create(GlDevice& device, SceneShaders shaders = SceneShaders::kSpecialised,
                                             SceneShaderSources sources = {});
    ~GlScene3D() override;

    bool beginFrame(const std::vector<const LightRecord*>& lights) override;
    void endFrame() override;
    void setViewport(const Viewport& viewport) override;
    void clear(bool colour, bool z, const Rgb& rgb) override;
    void setProjection(const Matrix4& projection) override;
    void setViewTransform(const math3d::Transform& view) override;
    void setWorldTransform(const math3d::Transform& world) override;
    void setFog(float near, float far, const Rgb& rgb, int32_t mode) override;
    void setZMode(int32_t mode) override;
    void setCullFlip(bool flip) override;
    void setRenderState(const RenderMaterial& material) override;
    void setLayerPass(const TextureStageState& layer) override;
    void endLayerPasses() override;
    void setAmbient(const Rgb& rgb) override;
    void setWireframe(bool on) override;
    void setDither(bool on) override;
    void setAntiAlias(bool on) override;
    void setWBuffer(bool) override {}
    int32_t maxTextureUnits() const override { return kMaxTextureStages; }
    bool supportsCubeMaps() const override { return true; }
    bool drawsFailed() const override { return drawsFailed_; }

    // GL calls made so far (state changes, uniform uploads, binds and draws).
    int64_t glCalls() const { return glCalls_; }
    // Shader programs built so far.
    size_t programCount() const { return programs_.size(); }

protected:
    void drawTriangles(gxMesh& mesh, int32_t firstVertex, int32_t vertexCount, int32_t firstTriangle,
                       int32_t triangleCount) override;
    // One multi-draw call.
    void drawRanges(gxMesh& mesh, const DrawRange* ranges, size_t count) override;

private:
    struct Program;
    struct CubeCopy;
    // A texture stage as this draw runs it.
    struct ResolvedStage {
        const TextureStageState* state;
        SceneStageKey key;
    };
    GlScene3D(GlDevice& device, SceneShaders shaders, SceneShaderSources sources);
    void build();
    // Program and uniforms for the next draw; false when its program cannot be built.
    bool flushState();
    // State, vertex array and staged vertices for a draw from mesh; false when nothing
    // can be drawn.
    bool prepareDraw(gxMesh& mesh);
    // The keyed states of the next draw (single unset).
    SceneProgramKey stateKey() const;
    bool useProgramFor(const SceneProgramKey& key);
    std::unique_ptr<Program> buildProgram(const SceneProgramKey& key);
    void resolveStages();
    void bindStages();
    void uploadLights();
    void uploadStageUniforms();
    void uploadMaterial();
    void applyBlend();
    void applyCulling();
    void enable(uint32_t cap, bool on);
    // The next draw's state as the draw list records it.
    RecordedDraw recordedState() const;
    uint32_t textureFor(const TextureStageState& stage);
    uint32_t cubeTextureOf(gxCanvas& canvas);

    GlDevice& device_;
    SceneShaders shaders_;
    SceneShaderSources sources_;
    std::map<SceneProgramKey, std::unique_ptr<Program>> programs_;  // null: failed to build
    Program* program_ = nullptr;  // in use since the last beginFrame
    std::array<ResolvedStage, kMaxTextureStages> resolved_{};
    std::array<uint32_t, kMaxTextureStages> stageTextures_{};  // GL textures of the resolved stages
    int32_t resolvedCount_ = 0;
    Surface* frameSurface_ = nullptr;
    int32_t touched_[4] = {0, 0, 0, 0};  // left, top, right, bottom drawn this frame
    bool inFrame_ = false;
    bool drawsFailed_ = false;

    // Cached fixed-function state.
    std::array<LightRecord, kMaxLights> lights_{};
    std::array<bool, kMaxLights> lightOn_{};
    Rgb ambient_{127.0f / 255, 127.0f / 255, 127.0f / 255};
    Rgb secondAmbient_{0, 0, 0};
    float fogNear_ = 1, fogFar_ = 1000;
    Rgb fogColour_{0, 0, 0};
    int32_t fogMode_ = 0;
    int32_t zMode_ = -1;
    bool cullFlip_ = false;
    bool wireframe_ = false;
    RenderMaterial material_;
    bool materialSet_ = false;
    bool layerPass_ = false;
    TextureStageState layer_;
    std::array<TextureColourOp, kMaxTextureStages> stageOps_{};
    math3d::Transform view_, toCamera_, world_;
    Matrix4 projection_{};
    Viewport viewport_;
    std::map<uint32_t, bool> enabled_;
    int32_t blendState_ = -1;
    int32_t cullState_ = -1;
    int32_t depthMaskState_ = -1;
    uint32_t boundArray_ = 0;

    // kStages: the stages to resolve and bind; the others are uniform groups.
    enum Dirty : uint32_t {
        kTransforms = 1,
        kProjection = 2,
        kLights = 4,
        kMaterial = 8,
        kStages = 16,
        kFog = 32,
        kView = 64,
        kStageUniforms = 128,
        kUniformGroups = kTransforms | kProjection | kLights | kMaterial | kFog | kView | kStageUniforms,
    };
    uint32_t dirty_ = ~0u;

    uint32_t samplers_[4] = {};  // wrap/clamp in u (bit 0) and v (bit 1)
    uint32_t white_ = 0;
    std::map<gxCanvas*, std::unique_ptr<CubeCopy>> cubes_;
    int64_t glCalls_ = 0;
    // The arguments of the last multi-draw (kept for their capacity).
    std::vector<int32_t> batchCounts_, batchBases_;
    std::vector<const void*> batchOffsets_;
    DrawRecorder recorder_;
};

}  // namespace tarsk
