// RenderWorld's decisions, recorded by a scene that logs every call: camera order and
// skipping, the four passes, transparent sorting, auto-fade, the light cap, tweening and
// the texture-layer fallback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine3d/engine3d_fixture.h"
#include "tests/engine3d/scene_gl_fixture.h"
#include "tests/graphics/display_fixture.h"
#include "runtime/engine3d/mesh/brush_registry.h"
#include "runtime/engine3d/render/camera.h"
#include "runtime/engine3d/render/gl_scene3d.h"
#include "runtime/engine3d/world/entity_lifecycle.h"
#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/engine3d/mesh/mesh_builders.h"
#include "runtime/engine3d/render/scene_context.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/graphics/display/display_modes.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"

namespace tarsk::test {
namespace {

struct Draw {
    float x;  // the world transform's x: which model
    int32_t zMode, triangles;
    float alpha;
    bool layer;
};

// Logs frame, viewport and clear calls in the order they arrive, and turns each triangle draw into
// a Draw holding the state set most recently, so tests can check the renderer's decisions without
// reading pixels.
class RecordingScene final : public gxScene3D {
public:
    // Returns true so the frame goes on, and keeps the light list it was handed so the light-cap
    // test can compare record pointers.
    bool beginFrame(const std::vector<const LightRecord*>& lights) override {
        lights_ = lights;
        log.push_back("frame");
        return true;
    }
    void endFrame() override { log.push_back("end"); }
    void setViewport(const Viewport& v) override {
        log.push_back("viewport " + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.width));
    }
    void clear(bool colour, bool z, const Rgb&) override {
        log.push_back(std::string("clear") + (colour ? " colour" : "") + (z ? " z" : ""));
    }
    void setProjection(const Matrix4&) override {}
    void setViewTransform(const math3d::Transform&) override {}
    // Only the translation's x is kept, because every test places its cubes at distinct x values
    // so that x alone names the model that was drawn.
    void setWorldTransform(const math3d::Transform& world) override { x_ = world.t.x; }
    void setFog(float, float, const Rgb&, int32_t) override {}
    void setZMode(int32_t mode) override { zMode_ = mode; }
    void setCullFlip(bool) override {}
    void setRenderState(const RenderMaterial& material) override { alpha_ = material.alpha; }
    // Draws made between setLayerPass and endLayerPasses are flagged as layer passes, which is how
    // the multitexture fallback test tells the extra pass from the base draw.
    void setLayerPass(const TextureStageState&) override { layer_ = true; }
    void endLayerPasses() override { layer_ = false; }
    void setAmbient(const Rgb&) override {}
    void setWireframe(bool) override {}
    void setDither(bool) override {}
    void setAntiAlias(bool) override {}
    void setWBuffer(bool) override {}
    // SetUp passes this value to setTextureUnits, and the layer test expects 4 again once hardware
    // multitexturing is switched back on.
    int32_t maxTextureUnits() const override { return 4; }
    bool supportsCubeMaps() const override { return true; }

    std::vector<std::string> log;
    std::vector<Draw> draws;
    std::vector<const LightRecord*> lights_;

protected:
    // Each call appends one Draw, so draws.size() counts draw calls and triangles records that
    // call's triangle count.
    void drawTriangles(gxMesh&, int32_t, int32_t, int32_t, int32_t triangles) override {
        draws.push_back({x_, zMode_, triangles, alpha_, layer_});
    }

private:
    float x_ = 0, alpha_ = 1;
    // -1 marks a draw that came before any setZMode call.
    int32_t zMode_ = -1;
    bool layer_ = false;
};

class RenderWorldTest : public DisplayTest {
protected:
    // The raw pointer is taken before the scene's ownership moves into openSceneWith, so scene_
    // stays usable as a non-owning view for the whole test; machines without a GL device skip the
    // test.
    void SetUp() override {
        DisplayTest::SetUp();
        if (HasFatalFailure()) return;
        if (!display_->glDevice()) GTEST_SKIP() << "no GL context on this machine";
        auto recording = std::make_unique<RecordingScene>();
        scene_ = recording.get();
        openSceneWith(std::move(recording), display_);
        scene_->setTextureUnits(scene_->maxTextureUnits());
        // Makes the back canvas the current buffer, which RenderWorld draws into.
        graphicsState().buffer = display_->backCanvas();
    }
    void TearDown() override {
        // Closes the scene before clearing the buffer and before the display's own teardown, the
        // reverse of the order SetUp used.
        closeScene3D();
        graphicsState().buffer = nullptr;
        DisplayTest::TearDown();
    }
    World& world() { return *currentWorld(); }
    // A cube (12 triangles) at (x, 0, z).
    Mesh* cube(float x, float z) {
        Mesh* mesh = new Mesh(world());
        buildCube(mesh->geometry());
        finishCreation(mesh, nullptr);
        mesh->setLocalPosition({x, 0, z});
        return mesh;
    }
    Camera* camera(Viewport viewport = {0, 0, 64, 48}) {
        Camera* c = new Camera(world(), viewport);
        finishCreation(c, nullptr);
        return c;
    }
    // Sets brushChanged along with the new alpha so the renderer takes up the brush change.
    static void setAlpha(Model* model, float alpha) {
        model->brush.setAlpha(alpha);
        model->brushChanged = true;
    }
    std::vector<float> drawnX() {
        std::vector<float> xs;
        for (const Draw& d : scene_->draws) xs.push_back(d.x);
        return xs;
    }

    RecordingScene* scene_ = nullptr;
};

// The higher renderOrder draws first: high (5) before low (1). The camera with projectionMode 0
// gives no viewport and no clear, and low keeps only its z clear because its colour clear is off,
// all inside one frame/end pair.
TEST_F(RenderWorldTest, CamerasByOrderAndTheDisabledCameraNeitherDrawsNorClears) {
    Camera* low = camera({1, 0, 10, 10});
    Camera* off = camera({2, 0, 10, 10});
    Camera* high = camera({3, 0, 10, 10});
    high->renderOrder = 5;
    low->renderOrder = 1;
    off->renderOrder = 9;
    off->projectionMode = 0;
    low->clearColourFlag = false;
    _frenderworld(1);
    std::vector<std::string> expected = {"frame", "viewport 3,0,10", "clear colour z", "viewport 1,0,10", "clear z", "end"};
    EXPECT_EQ(scene_->log, expected);
}

// Expected order: the sky (renderOrder 1, z mode 1), then the opaque cube (z mode 0), then the
// transparent cubes back to front, far (z 30) before near (z 10), both with z mode 2, then the
// overlays, -1 before -2, with z mode 1. The cube behind the camera, the hidden cube and the
// alpha-0 cube are not drawn, which leaves 6 cubes of 12 triangles each.
TEST_F(RenderWorldTest, PassesAndTransparentSorting) {
    camera();
    Mesh* sky = cube(-3, 50);
    sky->renderOrder = 1;
    Mesh* overlay1 = cube(3, 10);
    overlay1->renderOrder = -1;
    Mesh* overlay2 = cube(4, 10);
    overlay2->renderOrder = -2;
    cube(0, 20);
    Mesh* near = cube(1, 10);
    Mesh* far = cube(2, 30);
    setAlpha(near, 0.5f);
    setAlpha(far, 0.5f);
    cube(0, -20);  // outside the frustum
    Mesh* hidden = cube(5, 10);
    hidden->setVisible(false);
    Mesh* clear = cube(6, 10);
    setAlpha(clear, 0);
    _frenderworld(1);
    std::vector<float> order = {-3, 0, 2, 1, 3, 4};
    EXPECT_EQ(drawnX(), order);
    std::vector<int32_t> zModes;
    for (const Draw& d : scene_->draws) zModes.push_back(d.zMode);
    EXPECT_EQ(zModes, (std::vector<int32_t>{1, 0, 2, 2, 1, 1}));
    EXPECT_EQ(_ftrisrendered(), 6 * 12);
}

// The fade runs from 10 to 20. At 15 the alpha is (20-15)/(20-10) = 0.5 and the cube is drawn with
// the transparent z mode 2; from 20 on it is not drawn at all.
TEST_F(RenderWorldTest, AutoFadeByDistance) {
    Camera* c = camera();
    Mesh* m = cube(0, 0);
    _fentityautofade(handleOf(m), 10, 20);
    struct Case {
        float distance;
        bool drawn;
        float alpha;
        int32_t zMode;
    } cases[] = {{5, true, 1, 0}, {10, true, 1, 0}, {15, true, 0.5f, 2}, {20, false, 0, 0}, {25, false, 0, 0}};
    for (const Case& k : cases) {
        scene_->draws.clear();
        // The cube sits at the origin, so moving the camera back along z sets the distance
        // directly.
        c->setLocalPosition({0, 0, -k.distance});
        _frenderworld(1);
        ASSERT_EQ(scene_->draws.size(), k.drawn ? 1u : 0u) << k.distance;
        if (!k.drawn) continue;
        EXPECT_FLOAT_EQ(scene_->draws[0].alpha, k.alpha) << k.distance;
        EXPECT_EQ(scene_->draws[0].zMode, k.zMode) << k.distance;
    }
}

// Nine lights exist, the parent plus eight children. Only eight reach the scene: the parent first,
// then the children in creation order, so the last child is dropped.
TEST_F(RenderWorldTest, OnlyTheFirstEightLightsInPreorder) {
    camera();
    Entity* parent = finishCreation(new Light(world(), 1), nullptr);
    std::vector<Light*> lights;
    for (int i = 0; i < 8; ++i) lights.push_back(static_cast<Light*>(finishCreation(new Light(world(), 2), parent)));
    _frenderworld(1);
    ASSERT_EQ(scene_->lights_.size(), 8u);
    EXPECT_EQ(scene_->lights_[0], &parent->asLight()->record);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(scene_->lights_[size_t(i)], &lights[size_t(i - 1)]->record);
}

// The capture records x 0 and alpha 1. After the move to x 10 and alpha 0.5, a tween of 0.5 gives
// x 5 and alpha 0.75, a tween of 1 gives the current state and a tween of 0 gives the captured
// one.
TEST_F(RenderWorldTest, TweenedPositionsAndAlpha) {
    camera();
    Mesh* m = cube(0, 10);
    _fcaptureworld();
    m->setLocalPosition({10, 0, 10});
    setAlpha(m, 0.5f);
    Mesh* late = cube(-4, 10);
    struct Case {
        float tween, x, alpha;
    } cases[] = {{0.5f, 5, 0.75f}, {1, 10, 0.5f}, {0, 0, 1}};
    for (const Case& k : cases) {
        scene_->draws.clear();
        _frenderworld(k.tween);
        ASSERT_EQ(scene_->draws.size(), 2u);
        // The cube made after the capture is drawn at its world position.
        const Draw& tweened = scene_->draws[0].x == late->localPosition().x ? scene_->draws[1] : scene_->draws[0];
        const Draw& other = &tweened == &scene_->draws[0] ? scene_->draws[1] : scene_->draws[0];
        EXPECT_FLOAT_EQ(other.x, -4) << k.tween;
        EXPECT_FLOAT_EQ(tweened.x, k.x) << k.tween;
        EXPECT_FLOAT_EQ(tweened.alpha, k.alpha) << k.tween;
    }
}

// With 4 units both texture layers fit in one draw of 12 triangles. With multitexturing off there
// is 1 unit, so the second layer costs a second draw flagged as a layer pass, giving 24 triangles
// in total.
TEST_F(RenderWorldTest, TextureLayersBeyondTheUnitsDrawExtraPasses) {
    camera();
    Mesh* m = cube(0, 10);
    TextureRep* a = createTexture(4, 4, 1, 1);
    TextureRep* b = createTexture(4, 4, 1, 1);
    m->brush.setTexture(0, a, 0);
    m->brush.setTexture(1, b, 0);
    m->brushChanged = true;
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 12);
    _fhwmultitex(0);
    EXPECT_EQ(_fhwtexunits(), 1);
    scene_->draws.clear();
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 24);
    ASSERT_EQ(scene_->draws.size(), 2u);
    EXPECT_FALSE(scene_->draws[0].layer);
    EXPECT_TRUE(scene_->draws[1].layer);
    _fhwmultitex(1);
    EXPECT_EQ(_fhwtexunits(), 4);
    a->release();
    b->release();
}

// moving travels 4 units during a step of 2, so its velocity is 2 and its previous transform
// becomes the new position. The child of the disabled parent keeps zero velocity and its old
// transform, and the stat set to 5 reads back 0 after the update.
TEST_F(RenderWorldTest, UpdateWorldStoresVelocitiesOfEnabledObjects) {
    Mesh* moving = cube(0, 0);
    Mesh* parked = cube(0, 0);
    Mesh* child = cube(0, 0);
    child->setParent(parked);
    parked->setEnabled(false);
    stats3D()[0] = 5;
    moving->setLocalPosition({4, 0, 0});
    child->setLocalPosition({4, 0, 0});
    _fupdateworld(2);
    expectNear(moving->velocity, {2, 0, 0});
    expectNear(moving->previousWorldTransform.t, {4, 0, 0});
    expectNear(child->velocity, {0, 0, 0});  // under a disabled parent: not updated
    expectNear(child->previousWorldTransform.t, {0, 0, 0});
    EXPECT_EQ(_fstats3d(0), 0);
    // moving has not moved since the last update, so its velocity comes back as zero.
    _fupdateworld(0);
    expectNear(moving->velocity, {0, 0, 0});
}

// The first call frees the entities and the texture but keeps the brush count; the second call
// frees the brushes.
TEST_F(RenderWorldTest, ClearWorldFreesTheGroupsAsked) {
    cube(0, 0);
    _fcreatebrush(255, 0, 0);
    size_t brushes = registeredBrushCount();
    int32_t texture = _fcreatetexture(4, 4, 1, 1);
    _fclearworld(1, 0, 1);
    EXPECT_EQ(world().firstRoot, nullptr);
    EXPECT_EQ(registeredBrushCount(), brushes);
    EXPECT_EQ(errorOf([&] { _ftexturewidth(texture); }), "Texture does not exist");
    _fclearworld(0, 1, 0);
    EXPECT_EQ(registeredBrushCount(), 0u);
}

// Without an open scene, the render and ambient commands raise errors and no triangles are
// counted, while the entity checks still tell a pivot apart from a model or camera.
TEST_F(RenderWorldTest, CommandsNeedAScene) {
    closeScene3D();
    openWorld(true);
    EXPECT_EQ(errorOf([] { _frenderworld(1); }), "3D Graphics mode not set");
    EXPECT_EQ(errorOf([] { _fambientlight(1, 1, 1); }), "3D Graphics mode not set");
    EXPECT_EQ(_ftrisrendered(), 0);
    int32_t pivot = _fcreatepivot(0);
    EXPECT_EQ(errorOf([&] { _fentityorder(pivot, 1); }), "Entity is not a model or camera");
    EXPECT_EQ(errorOf([&] { _fentityautofade(pivot, 1, 2); }), "Entity is not a model");
    closeWorld();
}

}  // namespace
}  // namespace tarsk::test

namespace tarsk::test {
namespace {

// RenderWorld through the GL scene into the back buffer and into a texture, with 2D
// pixels drawn before and after.
class RenderWorldGl : public SceneGlTest {};

// The viewport spans x 8 to 64, so (36, 24) is its centre, (9, 1) lies inside it but off the cube,
// and (0, 0) lies outside it.
TEST_F(RenderWorldGl, BackBufferAndTextureTargets) {
    gxCanvas* back = display_->backCanvas();
    back->pokePixel(0, 0, 0xFF123456u);
    int32_t camera = _fcreatecamera(0);
    _fcameraviewport(camera, 8, 0, 56, 48);
    _fcameraclscolor(camera, 0, 0, 255);
    int32_t cube = _fcreatecube(0);
    _fpositionentity(cube, 0, 0, 4, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 12);
    EXPECT_EQ(back->peekPixel(36, 24) & 0xFFFFFF, 0x7F7F7Fu);  // white, lit by the ambient light
    EXPECT_EQ(back->peekPixel(9, 1) & 0xFFFFFF, 0x0000FFu);    // the camera's clear colour
    EXPECT_EQ(back->peekPixel(0, 0) & 0xFFFFFF, 0x123456u);    // outside the viewport: the 2D pixel
    _fambientlight(255, 0, 0);
    // The green pixel turns red because the second render redraws the cube under the red ambient
    // light.
    back->pokePixel(40, 30, 0xFF00FF00u);                        // drawn over by the next render
    _frenderworld(1);
    EXPECT_EQ(back->peekPixel(40, 30) & 0xFFFFFF, 0xFF0000u);

    // Into a texture: the current buffer is the target.
    int32_t texture = _fcreatetexture(32, 32, 1, 1);
    gxCanvas* canvas = fromHandle<gxCanvas>(_ftexturebuffer(texture, 0));
    // Selecting the texture's canvas makes it the render target; afterwards the back buffer's
    // pixel at (40, 30) must still hold the red from the earlier render.
    selectBuffer(canvas);
    _fcameraviewport(camera, 0, 0, 32, 32);
    _frenderworld(1);
    EXPECT_EQ(canvas->peekPixel(16, 16) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(canvas->peekPixel(1, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(back->peekPixel(40, 30) & 0xFFFFFF, 0xFF0000u);
    _ffreetexture(texture);
}

// A state whose shader program does not build (here a fragment stage that does not
// compile) makes RenderWorld raise the scene's error, every frame, instead of drawing
// nothing.
TEST_F(RenderWorldGl, AProgramThatDoesNotBuildIsAnError) {
    // The fragment source deliberately fails to compile for every program key, so no program can
    // be built.
    SceneShaderSources broken;
    broken.fragment = [](const SceneProgramKey&) { return std::string("#version 330 core\nvoid main() { fail }\n"); };
    openSceneWith(GlScene3D::create(*display_->glDevice(), SceneShaders::kSpecialised, broken), display_);
    _fcreatecamera(0);
    _fpositionentity(_fcreatecube(0), 0, 0, 4, 0);
    // The check runs for two frames so that the failure is shown to be raised on every frame, not
    // only on the first.
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(errorOf([] { _frenderworld(1); }), "Unable to create 3D Scene") << "frame " << frame;
    // The scene's own sources build.
    openScene3D(*display_);
    _fcreatecamera(0);
    _fpositionentity(_fcreatecube(0), 0, 0, 4, 0);
    EXPECT_EQ(errorOf([] { _frenderworld(1); }), "(none)");
    EXPECT_EQ(_ftrisrendered(), 12);
}

}  // namespace
}  // namespace tarsk::test
