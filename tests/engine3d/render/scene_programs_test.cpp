// The specialised scene programs against the single program: a table of states (lights,
// effects, fog, the alpha test, texture stages of every kind, layer passes) drawn by both
// on a bent, multicoloured grid must give the same pixels, every one of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "runtime/engine3d/render/gl_scene3d.h"
#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/gl/gx_mesh.h"
#include "tests/graphics/display_fixture.h"

namespace tarsk::test {
namespace {

using math3d::Vec3;

// Draws one bent grid through two GlScene3D instances on the same GL device, one built with
// SceneShaders::kSpecialised and one with kSingle, once for each row of a table of material,
// light, fog and texture-unit settings. It then compares the RGB of every pixel of their two 48 x
// 48 targets. SetUp builds the scenes, the targets, the mesh (filled by grid()), an 8 x 8 pattern
// with alpha, a 4 x 4 cube canvas and three lights. frame() sets the scene state in one fixed
// order, draws, and when the material has more stages than texture units draws once more per extra
// stage as a layer pass. Besides matching pixels, each case must cover more than an eighth of the
// picture, the single scene must end with one program, and the specialised scene with more than
// half as many programs as cases.
constexpr int kSize = 48;
constexpr int kGrid = 6;  // vertices per side

// Its bytes are copied straight into the mesh, kVertexBytes of them from the start of this struct.
// The field order (position, normal, colour, two coordinate sets) must therefore be the order of
// gxMesh's vertex layout.
struct GridVertex {
    Vec3 position, normal;
    uint32_t colour;
    float uv[2][2];
};

// One row of the table: what frame() sets on the scene, plus a function that fills in a
// default-constructed RenderMaterial.
struct Case {
    const char* name;
    int32_t lights;  // the first this many of a directional, a point and a spot light
    bool fog;
    int32_t units;  // texture units in use; stages beyond them are layer passes
    // Starts from RenderMaterial's defaults, so a case only names the fields it changes.
    std::function<void(RenderMaterial&)> material;
};

class ScenePrograms : public DisplayTest {
protected:
    // The base fixture's fatal failure, or a missing GL device, ends SetUp before anything below
    // needs the device.
    void SetUp() override {
        DisplayTest::SetUp();
        if (HasFatalFailure()) return;
        GlDevice* gl = display_->glDevice();
        if (!gl) GTEST_SKIP() << "no GL context on this machine";
        specialised_ = GlScene3D::create(*gl, SceneShaders::kSpecialised);
        single_ = GlScene3D::create(*gl, SceneShaders::kSingle);
        // Target 0 receives the specialised scene's pixels, target 1 the single scene's.
        for (gxCanvas*& t : targets_) t = display_->makeCanvas(kSize, kSize, 0);
        // 6 x 6 = 36 vertices and 2 * 5 * 5 = 50 triangles, two per grid cell.
        mesh_ = std::make_unique<gxMesh>(*display_, *gl, kGrid * kGrid, 2 * (kGrid - 1) * (kGrid - 1));
        grid();
        // The pattern and cube canvases are made once and shared by every case through stage() and
        // the cube case.
        pattern_ = pattern();
        cube_ = cube();
        // A case with lights = n uses lights_[0..n-1], so 1 means only the directional light and 3
        // adds the point and spot lights.
        lights_[0].type = LightType::Directional;
        lights_[0].direction = math3d::normalized(Vec3{0.3f, -0.5f, 1});
        lights_[0].diffuse = {0.8f, 0.6f, 0.4f, 1};
        lights_[1].type = LightType::Point;
        lights_[1].position = {0.5f, 0.5f, 1.2f};
        lights_[1].range = 10;
        lights_[1].attenuation1 = 0.3f;
        lights_[1].ambient = {0.1f, 0.2f, 0.1f, 1};
        lights_[2].type = LightType::Spot;
        lights_[2].position = {0, 0, 0};
        lights_[2].direction = {0, 0, 1};
        lights_[2].theta = 0.2f;
        lights_[2].phi = 0.6f;
    }
    // The mesh and both scenes are released before the base fixture's teardown runs.
    void TearDown() override {
        mesh_.reset();
        specialised_.reset();
        single_.reset();
        DisplayTest::TearDown();
    }

    // A grid over the view bent in depth, its normals tilted and colours and coordinates
    // varying per vertex, so every interpolated input differs across the picture.
    void grid() {
        gxMesh::Locked locked = mesh_->lock();
        ASSERT_NE(locked.vertices, nullptr);
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x) {
                // u and v run from 0 to 1 in steps of 0.2; at x = 5, u = 1.
                float u = float(x) / (kGrid - 1), v = float(y) / (kGrid - 1);
                GridVertex g{};
                // x spans -1.2 to 1.2, and y spans 1.2 at the top row down to -1.2. Because
                // sin(3.1u) >= 0 and cos(2.3v) >= about -0.67, z stays between about 1.6 and 2.6,
                // inside the fog's 1.5 to 3.5. At u = 0.5, v = 0, z = 2 + 0.6 * sin(1.55) ≈ 2.6.
                g.position = {(u - 0.5f) * 2.4f, (0.5f - v) * 2.4f, 2 + 0.6f * std::sin(u * 3.1f) * std::cos(v * 2.3f)};
                g.normal = math3d::normalized(Vec3{u - 0.5f, 0.3f - v, -1});
                // Alpha 0x80, red x*50, green y*50 and blue (x+y)*25, each at most 250, so no
                // channel spills into the next. For example, x = 2, y = 3 gives 0x8064967D.
                g.colour = 0x80000000u | uint32_t(x * 50) << 16 | uint32_t(y * 50) << 8 | uint32_t((x + y) * 25);
                // Set 0 runs from 0 to 2, past 1, so the addressing mode changes the picture; set
                // 1 swaps the axes and flips v.
                g.uv[0][0] = u * 2, g.uv[0][1] = v * 2;
                g.uv[1][0] = 1 - v, g.uv[1][1] = u;
                std::memcpy(locked.vertices + (y * kGrid + x) * gxMesh::kVertexBytes, &g, gxMesh::kVertexBytes);
            }
        uint16_t* index = reinterpret_cast<uint16_t*>(locked.indices);
        for (int y = 0; y + 1 < kGrid; ++y)
            for (int x = 0; x + 1 < kGrid; ++x) {
                // a is the cell's top-left corner, b the one to its right, d the one below a, and
                // c below b. Cell (0,0) gives 0, 1, 7, 6, drawn as triangles 0-1-7 and 0-7-6.
                uint16_t a = uint16_t(y * kGrid + x), b = uint16_t(a + 1), c = uint16_t(a + kGrid + 1), d = uint16_t(a + kGrid);
                uint16_t quad[6] = {a, b, c, a, c, d};
                std::memcpy(index, quad, sizeof quad);
                index += 6;
            }
        // The count passed is the 50 triangles whose indices were written above.
        mesh_->unlock(2 * (kGrid - 1) * (kGrid - 1));
    }
    // Alpha rises from 16 at x = 0 to 240 at x = 7, in steps of 32, so alpha testing and
    // texture-alpha blending both see different values across the grid.
    gxCanvas* pattern() {
        gxCanvas* t = display_->makeCanvas(8, 8, CV_COLOUR | CV_ALPHA | CV_TEXTURE);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                t->pokePixel(x, y, uint32_t(x * 32 + 16) << 24 | uint32_t(x * 30) << 16 | uint32_t(y * 30) << 8 | 0x60);
        return t;
    }
    // Each face has its own red (f * 40), with green and blue following x and y. The canvas is
    // left with face 1 selected.
    gxCanvas* cube() {
        gxCanvas* t = display_->makeCanvas(4, 4, CV_COLOUR | CV_TEXTURE | CV_CUBE);
        for (int f = 0; f < 6; ++f) {
            t->selectFace(f);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) t->pokePixel(x, y, 0xFF000000u | uint32_t(f * 40) << 16 | uint32_t(x * 60) << 8 | uint32_t(y * 60));
        }
        t->selectFace(1);
        return t;
    }
    // A stage that samples the pattern with the given colour and alpha operations; every other
    // field keeps TextureStageState's defaults.
    TextureStageState stage(TextureColourOp op, TextureAlphaOp alpha = TextureAlphaOp::kModulate) {
        TextureStageState s;
        s.canvas = pattern_;
        s.colourOp = op;
        s.alphaOp = alpha;
        return s;
    }

    // One frame of the case through scene into target, layer passes as RenderWorld makes them.
    void frame(GlScene3D& scene, gxCanvas* target, const Case& c, const RenderMaterial& m) {
        // Points at the first c.lights entries of lights_.
        std::vector<const LightRecord*> lights;
        for (int i = 0; i < c.lights; ++i) lights.push_back(&lights_[size_t(i)]);
        scene.setTarget(target);
        scene.setTextureUnits(c.units);
        scene.setAmbient({0.3f, 0.25f, 0.2f});
        // ASSERT_TRUE returns from frame() on failure, so a frame that could not begin draws
        // nothing into that target.
        ASSERT_TRUE(scene.beginFrame(lights));
        scene.setViewport({0, 0, kSize, kSize});
        scene.clear(true, true, {0.1f, 0.2f, 0.3f});
        // x and y are divided by w = z, and depth is (z - 1) * 1000/999 over z. This maps z = 1 to
        // 0 and z = 1000 to 1. The grid, at z ≈ 2, spans about ±0.6 of the view.
        Matrix4 p{};
        p[0][0] = p[1][1] = 1;
        p[2][2] = 1000.0f / 999;
        p[3][2] = -1000.0f / 999;
        p[2][3] = 1;
        scene.setProjection(p);
        scene.setViewTransform({});
        // The fog range 1.5 to 3.5 encloses the grid's whole depth, so fog varies across the
        // picture when it is on.
        scene.setFog(1.5f, 3.5f, {0.9f, 0.5f, 0.1f}, c.fog ? 1 : 0);
        scene.setZMode(0);
        scene.setWorldTransform({});
        scene.setRenderState(m);
        int32_t triangles = 2 * (kGrid - 1) * (kGrid - 1);
        scene.draw(*mesh_, 0, kGrid * kGrid, 0, triangles);
        // Stages at or beyond the unit count are each drawn as a separate pass. Only the one-unit
        // case reaches here: three stages with one unit give two more draws before endLayerPasses.
        if (m.stageCount > c.units) {
            for (int32_t layer = c.units; layer < m.stageCount; ++layer) {
                scene.setLayerPass(m.stages[size_t(layer)]);
                scene.draw(*mesh_, 0, kGrid * kGrid, 0, triangles);
            }
            scene.endLayerPasses();
        }
        scene.endFrame();
    }

    std::unique_ptr<GlScene3D> specialised_, single_;
    std::array<gxCanvas*, 2> targets_{};
    std::unique_ptr<gxMesh> mesh_;
    gxCanvas* pattern_ = nullptr;
    gxCanvas* cube_ = nullptr;
    std::array<LightRecord, 3> lights_{};
};

TEST_F(ScenePrograms, EveryStateDrawsTheSingleProgramsPixels) {
    using Op = TextureColourOp;
    // Resets stageCount to 0 and then copies the list in order.
    auto stages = [this](RenderMaterial& m, std::initializer_list<TextureStageState> list) {
        m.stageCount = 0;
        for (const TextureStageState& s : list) m.stages[size_t(m.stageCount++)] = s;
    };
    const std::vector<Case> cases = {
        {"ambient only", 0, false, 8, [](RenderMaterial&) {}},
        {"one directional light, coloured material", 1, false, 8, [](RenderMaterial& m) { m.colour = {0.9f, 0.5f, 0.7f}; }},
        {"three lights with specular", 3, false, 8, [](RenderMaterial& m) { m.shininess = 0.4f; }},
        {"full bright vertex colours", 3, false, 8, [](RenderMaterial& m) { m.fx = kFxFullBright | kFxVertexColours; }},
        {"emissive vertex colours", 2, false, 8, [](RenderMaterial& m) { m.fx = kFxEmissiveVertexColours; }},
        {"second ambient", 1, false, 8, [](RenderMaterial& m) { m.fx = kFxSecondAmbient; }},
        {"flat shading with specular", 3, false, 8, [](RenderMaterial& m) { m.fx = kFxFlat, m.shininess = 0.7f; }},
        {"fog", 1, true, 8, [](RenderMaterial&) {}},
        {"fog off for the brush", 1, true, 8, [](RenderMaterial& m) { m.fx = kFxNoFog; }},
        {"alpha blend", 1, false, 8, [](RenderMaterial& m) { m.alpha = 0.6f, m.blend = 1; }},
        {"one modulated stage with alpha test", 1, false, 8,
         [&](RenderMaterial& m) {
             // The alpha test works against the pattern's alpha, which varies from 16 to 240
             // across x.
             m.fx = kFxAlphaTest;
             stages(m, {stage(Op::kModulate)});
         }},
        {"blend, add and dot3 stages", 2, false, 8,
         [&](RenderMaterial& m) {
             stages(m, {stage(Op::kBlendTextureAlpha, TextureAlphaOp::kSelectCurrent), stage(Op::kAdd),
                        stage(Op::kDotProduct3, TextureAlphaOp::kSelectCurrent)});
         }},
        {"modulate 2x on set 1, transformed, clamped", 1, true, 8,
         [&](RenderMaterial& m) {
             // Uses coordinate set 1 (uv[1]) and clamps u. The affine matrix scales u by 1.5,
             // flips v, and moves by (0.2, 0.4) through row 3.
             TextureStageState s = stage(Op::kModulate2x);
             s.coordinateSet = 1;
             s.addressU = TextureAddress::kClamp;
             s.transformKind = TextureTransformKind::kAffine2;
             s.matrix[0][0] = 1.5f, s.matrix[1][1] = -1, s.matrix[3][0] = 0.2f, s.matrix[3][1] = 0.4f;
             stages(m, {stage(Op::kModulate), s});
         }},
        {"normal and position coordinates", 1, false, 8,
         [&](RenderMaterial& m) {
             TextureStageState a = stage(Op::kModulate), b = stage(Op::kAdd);
             a.source = TextureCoordSource::kCameraSpaceNormal;
             b.source = TextureCoordSource::kCameraSpacePosition;
             stages(m, {a, b});
         }},
        {"cube map by reflection to world", 1, false, 8,
         [&](RenderMaterial& m) {
             // The cube canvas is sampled by the camera-space reflection vector, turned from
             // camera into world space by the stage transform.
             TextureStageState s = stage(Op::kModulate);
             s.canvas = cube_;
             s.cube = true;
             s.source = TextureCoordSource::kCameraSpaceReflection;
             s.transformKind = TextureTransformKind::kCameraToWorld;
             stages(m, {stage(Op::kModulate), s});
         }},
        {"missing frame samples white", 1, false, 8,
         [&](RenderMaterial& m) {
             // Both programs are compared on a stage whose canvas is null.
             TextureStageState s = stage(Op::kModulate);
             s.canvas = nullptr;
             stages(m, {s});
         }},
        {"eight stages", 1, false, 8,
         [&](RenderMaterial& m) {
             // With units = 8, all eight stages fit in texture units and no layer pass is drawn.
             stages(m, {stage(Op::kModulate), stage(Op::kAdd), stage(Op::kModulate), stage(Op::kBlendTextureAlpha),
                        stage(Op::kModulate2x), stage(Op::kModulate), stage(Op::kAdd), stage(Op::kModulate)});
         }},
        {"layer passes beyond one unit", 1, false, 1,
         [&](RenderMaterial& m) { stages(m, {stage(Op::kModulate), stage(Op::kAdd), stage(Op::kBlendTextureAlpha)}); }},
    };
    // Each case gets a fresh default material, so no setting carries over from the case before.
    for (const Case& c : cases) {
        RenderMaterial m;
        c.material(m);
        frame(*specialised_, targets_[0], c, m);
        frame(*single_, targets_[1], c, m);
        int differing = 0, drawn = 0;
        // The corner pixel gives the clear colour. The grid's top-left vertex (-1.2, 1.2, 2)
        // projects to (-0.6, 0.6), well inside the view, so (0, 0) is background.
        uint32_t clear = targets_[1]->peekPixel(0, 0) & 0xFFFFFFu;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Only RGB is compared; the top byte is masked off.
                uint32_t a = targets_[0]->peekPixel(x, y) & 0xFFFFFFu, b = targets_[1]->peekPixel(x, y) & 0xFFFFFFu;
                // Only the first differing pixel is reported with its place, but every differing
                // pixel is counted.
                if (a != b && differing++ == 0)
                    ADD_FAILURE() << c.name << ": " << std::hex << a << " against " << b << std::dec << " at " << x << ", " << y;
                drawn += b != clear;
            }
        EXPECT_EQ(differing, 0) << c.name;
        // More than 48 * 48 / 8 = 288 pixels must differ from the clear colour.
        EXPECT_GT(drawn, kSize * kSize / 8) << c.name << ": the grid was drawn";
    }
    EXPECT_EQ(single_->programCount(), 1u);
    // There are 18 cases, so the specialised scene must have built at least 10 programs.
    EXPECT_GT(specialised_->programCount(), cases.size() / 2);
}

}  // namespace
}  // namespace tarsk::test
