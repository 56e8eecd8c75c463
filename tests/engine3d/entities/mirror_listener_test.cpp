// Mirrors (the reflected camera and a cube seen only through the mirror) and the
// listener (its ears at creation, at RenderWorld and at its end; one at a time).
#include <gtest/gtest.h>

#include "runtime/engine3d/entities/mirror.h"
#include "tests/engine3d/entities/entities_fixture.h"

namespace tarsk::test {
namespace {

using math3d::Vec3;

TEST(MirrorReflection, ReflectsThroughTheLocalPlane) {
    // Rolled 90 degrees, the local y axis lies along -x: the plane is the vertical x = 0.
    math3d::Transform plane{math3d::rotationAxes(math3d::eulerToQuat(0, 0, math3d::radians(90))), {0, 2, 0}};
    math3d::Transform r = reflectionThrough(plane);
    expectNear(math3d::applyPoint(r, {3, 5, 1}), {-3, 5, 1});
    math3d::Transform flat{{}, {0, 2, 0}};
    expectNear(math3d::applyPoint(reflectionThrough(flat), {1, 5, 0}), {1, -1, 0});
    EXPECT_LT(math3d::determinant(reflectionThrough(flat).m), 0);
}

using MirrorTest = EntitiesGl;

TEST_F(MirrorTest, ACubeBehindTheCameraShowsInTheMirrorBelow) {
    int32_t cam = camera();
    _fpositionentity(cam, 0, 1, 0, 0);
    _frotateentity(cam, 90, 0, 0, 0);  // looking down
    int32_t cube = _fcreatecube(0);
    _fpositionentity(cube, 0, 3, 0, 0);
    _fentitycolor(cube, 0, 0, 255);
    _fentityfx(cube, 1);
    _frenderworld(1);
    EXPECT_EQ(pixel(32, 24), 0u);

    int32_t mirror = _fcreatemirror(0);
    EXPECT_EQ(text(_fentityclass(mirror)), "Mirror");
    _frenderworld(1);
    EXPECT_EQ(pixel(32, 24), 0x0000FFu);
    EXPECT_EQ(_ftrisrendered(), 12);  // through the mirror only: directly it is out of view
    EXPECT_EQ(text(_fentityclass(_fcopyentity(mirror, 0))), "Mirror");

    // A sprite's quad is turned round for the mirror's culling, so it shows there too.
    _fhideentity(cube);
    int32_t sprite = _fcreatesprite(0);
    _fpositionentity(sprite, 0, 3, 0, 0);
    _fentitycolor(sprite, 255, 0, 0);
    _frenderworld(1);
    EXPECT_EQ(pixel(32, 24), 0xFF0000u);
}

using ListenerTest = EntitiesGl;

TEST_F(ListenerTest, EarsFollowTheListener) {
    int32_t pivot = _fcreatepivot(0);
    _fpositionentity(pivot, 1, 2, 3, 0);
    _fturnentity(pivot, 0, 90, 0, 0);
    int32_t listener = _fcreatelistener(pivot, 2, 3, 4);
    EXPECT_EQ(text(_fentityclass(listener)), "Listener");
    const ListenerEars& ears = world().ears;
    EXPECT_FLOAT_EQ(ears.rolloff, 2);
    EXPECT_FLOAT_EQ(ears.doppler, 3);
    EXPECT_FLOAT_EQ(ears.distance, 4);
    expectNear(ears.position, {1, 2, 3});
    expectNear(ears.forward, {-1, 0, 0});
    expectNear(ears.up, {0, 1, 0});
    EXPECT_EQ(errorOf([] { _fcreatelistener(0, 1, 1, 1); }), "Listener already created");

    _fscaleentity(pivot, 3, 3, 3, 0);  // the axes stay normalized
    _fpositionentity(pivot, -1, 2, 3, 0);
    _frenderworld(1);
    expectNear(ears.position, {-1, 2, 3});
    expectNear(ears.forward, {-1, 0, 0});

    _ffreeentity(pivot);
    expectNear(ears.position, {0, 0, 0});
    expectNear(ears.forward, {0, 0, 1});
    EXPECT_EQ(world().listener, nullptr);
    EXPECT_NE(_fcreatelistener(0, 1, 1, 1), 0);
}

}  // namespace
}  // namespace tarsk::test
