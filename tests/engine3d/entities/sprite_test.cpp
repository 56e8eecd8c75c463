// Sprites: the quad of each view mode against its formula, handles, rotation and scale,
// the pixels drawn through the GL scene (growing the shared mesh past 256 slots, mirror
// views), picking, copies and the command checks.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/engine3d/entities/sprite.h"
#include "runtime/engine3d/entities/sprite_slots.h"
#include "runtime/host/arena.h"
#include "tests/engine3d/entities/entities_fixture.h"

namespace tarsk::test {
namespace {

using math3d::Matrix3;
using math3d::Vec3;

class SpriteTest : public EntitiesGl {
protected:
    Sprite& sprite(int32_t handle) { return *fromHandle<Sprite>(handle); }
    std::array<Vec3, 4> corners(int32_t handle, const Matrix3& camera = {}) {
        Sprite& s = sprite(handle);
        s.beginRender(1);
        return s.corners(camera);
    }
};

TEST_F(SpriteTest, QuadOfHandleScaleAndRotation) {
    int32_t s = _fcreatesprite(0);
    _fspriteviewmode(s, 2);
    _fhandlesprite(s, 1, 1);  // the position at the quad's upper-right corner
    std::array<Vec3, 4> c = corners(s);
    expectNear(c[0], {-2, 0, 0});
    expectNear(c[1], {0, 0, 0});
    expectNear(c[2], {0, -2, 0});
    expectNear(c[3], {-2, -2, 0});

    _fhandlesprite(s, 0, 0);
    _fscalesprite(s, 2, 1);  // 4 by 2 local units
    c = corners(s);
    expectNear(c[0], {-2, 1, 0});
    expectNear(c[2], {2, -1, 0});

    _fscalesprite(s, 1, 1);
    _frotatesprite(s, 90);  // quad x axis onto y
    c = corners(s);
    expectNear(c[0], {-1, -1, 0});
    expectNear(c[1], {-1, 1, 0});

    // Free mode turns with the entity.
    _frotatesprite(s, 0);
    _frotateentity(s, 0, 90, 0, 0);
    _fpositionentity(s, 5, 0, 0, 0);
    c = corners(s);
    expectNear(c[0], {5, 1, -1});
    expectNear(c[1], {5, 1, 1});
}

TEST_F(SpriteTest, ViewModesFollowTheCameraAxes) {
    // A camera yawed 90 degrees (looking along -x) and pitched down 30.
    Matrix3 camera = math3d::rotationAxes(math3d::eulerToQuat(math3d::radians(30), math3d::radians(90), 0));
    int32_t s = _fcreatesprite(0);
    _fturnentity(s, 0, 0, 20, 0);  // a rolled sprite: its own up axis leans
    Matrix3 own = math3d::rotationAxes(math3d::eulerToQuat(0, 0, math3d::radians(20)));
    auto expectQuad = [&](const Matrix3& axes) {
        std::array<Vec3, 4> c = corners(s, camera);
        expectNear(c[0], axes.i * -1 + axes.j);
        expectNear(c[2], axes.i - axes.j);
    };
    expectQuad(camera);  // mode 1: the camera's axes
    _fspriteviewmode(s, 3);
    Vec3 k = math3d::normalized(camera.k);
    Vec3 i = math3d::normalized(math3d::cross(own.j, k));
    expectQuad({i, math3d::cross(k, i), k});
    _fspriteviewmode(s, 4);
    float a = -std::atan2(camera.k.x, camera.k.z);
    Matrix3 yaw{{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}};
    expectQuad({yaw * own.i, yaw * own.j, yaw * own.k});
    _fspriteviewmode(s, 7);  // any other value is free
    expectQuad(own);
}

TEST_F(SpriteTest, DrawnFacingTheCameraAndPicked) {
    int32_t cam = camera();
    int32_t s = _fcreatesprite(0);
    _fentitycolor(s, 255, 0, 0);
    _fpositionentity(s, 0, 0, 4, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 2);
    EXPECT_EQ(pixel(32, 24), 0xFF0000u);  // full bright: the colour as it is
    EXPECT_EQ(pixel(2, 2), 0u);
    // Turned or seen from above, a fixed sprite still faces the camera.
    _fturnentity(s, 0, 180, 0, 0);
    _fpositionentity(cam, 0, 4, 4, 0);
    _frotateentity(cam, 90, 0, 0, 0);
    _frenderworld(1);
    EXPECT_EQ(pixel(32, 24), 0xFF0000u);
    // Out of view: nothing queued.
    _fpositionentity(s, 0, 8, 4, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 0);

    _fpositionentity(s, 0, 0, 4, 0);
    _fentitypickmode(s, 1, 1);
    EXPECT_EQ(_fcamerapick(cam, 32, 24), s);
}

TEST_F(SpriteTest, ManySpritesGrowTheSharedMesh) {
    camera();
    std::vector<int32_t> sprites;
    for (int i = 0; i < 300; ++i) {
        int32_t s = _fcreatesprite(0);
        _fscalesprite(s, 0.08f, 0.08f);
        _fpositionentity(s, -2.9f + float(i % 30) * 0.2f, -1.9f + float(i / 30) * 0.4f, 4, 0);
        _fentitycolor(s, 0, 255, 0);
        sprites.push_back(s);
    }
    ASSERT_NE(world().spriteSlots, nullptr);
    EXPECT_EQ(world().spriteSlots->total(), 512);
    // The last one (slot 299, at (2.9, 1.7, 4): pixel (55, 10)) drawn red and larger.
    _fentitycolor(sprites.back(), 255, 0, 0);
    _fscalesprite(sprites.back(), 0.3f, 0.3f);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 600);
    EXPECT_EQ(pixel(55, 10), 0xFF0000u);
    EXPECT_EQ(pixel(8, 39), 0x00FF00u);  // the first, at (-2.9, -1.9, 4)

    // The last sprite freed releases the mesh; a new one makes it again.
    for (int32_t s : sprites) _ffreeentity(s);
    EXPECT_EQ(world().spriteSlots, nullptr);
    int32_t again = _fcreatesprite(0);
    _fpositionentity(again, 0, 0, 4, 0);
    _frenderworld(1);
    EXPECT_EQ(pixel(32, 24), 0xFFFFFFu);
}

TEST_F(SpriteTest, LoadSpriteTexturesAndBlends) {
    camera();
    std::string file = writePicture("blue.png", 8, 8, [](int, int) { return 0x0000FFu; });
    int32_t added = _floadsprite(S(file), 1, 0);
    ASSERT_NE(added, 0);
    EXPECT_EQ(sprite(added).brush.blend(), 3);
    EXPECT_EQ(sprite(_floadsprite(S(file), 2, 0)).brush.blend(), 1);
    EXPECT_EQ(sprite(_floadsprite(S(file), 4, 0)).brush.blend(), 0);
    EXPECT_EQ(_floadsprite(S((folder_ / "missing.png").string()), 1, 0), 0);
    EXPECT_EQ(text(_fentityclass(added)), "Sprite");

    _fpositionentity(added, 0, 0, 4, 0);
    _fhideentity(_floadsprite(S(file), 2, 0));
    _frenderworld(1);
    EXPECT_EQ(pixel(32, 24), 0x0000FFu);  // added over black
}

TEST_F(SpriteTest, CopiesKeepTheQuadAndChecksNameTheKind) {
    int32_t s = _fcreatesprite(0);
    _fscalesprite(s, 3, 2);
    _fhandlesprite(s, 0.5f, 0);
    _frotatesprite(s, 45);
    _fspriteviewmode(s, 3);
    int32_t copy = _fcopyentity(s, 0);
    Sprite& c = sprite(copy);
    EXPECT_EQ(text(_fentityclass(copy)), "Sprite");
    EXPECT_FLOAT_EQ(c.scaleX, 3);
    EXPECT_FLOAT_EQ(c.scaleY, 2);
    EXPECT_FLOAT_EQ(c.handleX, 0.5f);
    EXPECT_NEAR(c.rotation, 0.785398f, 1e-5f);
    EXPECT_EQ(c.viewMode, 3);

    int32_t cube = _fcreatecube(0);
    EXPECT_EQ(errorOf([&] { _frotatesprite(cube, 1); }), "Entity is not a sprite");
    EXPECT_EQ(errorOf([&] { _fscalesprite(_fcreatepivot(0), 1, 1); }), "Entity is not a model");
    EXPECT_EQ(errorOf([&] { _fcreatesprite(12345); }), "Parent entity does not exist");
}

}  // namespace
}  // namespace tarsk::test
