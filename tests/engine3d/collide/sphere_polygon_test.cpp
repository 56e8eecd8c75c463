// Spheres and ellipsoids against mesh polygons: stop, slide and slide within the
// horizontal travel, corners, slopes, and a fast mover against a thin wall.
#include <cmath>

#include "runtime/engine3d/mesh/mesh.h"
#include "tests/engine3d/collide/collide_fixture.h"

namespace tarsk::test {
namespace {

using math3d::Vec3;

constexpr float kDiagonal = 0.70710678f;
const float kSlopeLift = 1.41421356f + 0.001f / kDiagonal;  // centre height above a 45° slope at rest

TEST_F(Collide, ResponsesAgainstAWallAndASlope) {
    struct Case {
        const char* name;
        Vec3 panelNormal;
        int32_t response;
        Vec3 from, to, end;
        Vec3 contactPoint, contactNormal;
        float time;
    } cases[] = {
        // The wall x = 5 faces −x: the sphere ends 1.001 in front of it.
        {"stop", {-1, 0, 0}, 1, {0, 0, 0}, {10, 0, 0}, {3.999f, 0, 0}, {5, 0, 0}, {-1, 0, 0}, 0.4f},
        {"slide", {-1, 0, 0}, 2, {0, 0, 0}, {10, 0, 10}, {3.999f, 0, 10}, {5, 0, 4}, {-1, 0, 0}, 0.4f},
        {"slide within the horizontal travel", {-1, 0, 0}, 3, {0, 0, 0}, {10, 0, 10}, {3.999f, 0, 10}, {5, 0, 4},
         {-1, 0, 0}, 0.4f},
        // A 45° slope through the origin, rising towards +z; the sphere drops on it.
        {"slide down a slope", {0, kDiagonal, -kDiagonal}, 2, {0, 5, 0}, {0, -5, 0},
         {0, kSlopeLift - 3.2078128f, -3.2078128f}, {0, 0.70710678f, 0.70710678f}, {0, kDiagonal, -kDiagonal},
         0.3585786f},
        {"keep its place on a slope", {0, kDiagonal, -kDiagonal}, 3, {0, 5, 0}, {0, -5, 0}, {0, kSlopeLift, 0},
         {0, 0.70710678f, 0.70710678f}, {0, kDiagonal, -kDiagonal}, 0.3585786f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _fclearcollisions();
        _fcollisions(1, 2, 2, c.response);
        Vec3 centre = c.panelNormal.x ? Vec3{5, 0, 0} : Vec3{0, 0, 0};
        int32_t wall = panel(centre, c.panelNormal);
        int32_t e = ball(c.from);
        moveTo(e, c.to);
        update();
        expectNear(at(e), c.end);
        ASSERT_EQ(_fcountcollisions(e), 1);
        EXPECT_EQ(_fcollisionentity(e, 1), wall);
        expectNear(point(e, 1), c.contactPoint);
        expectNear(normal(e, 1), c.panelNormal);
        EXPECT_NEAR(_fcollisiontime(e, 1), c.time, 1e-5f);
        EXPECT_EQ(_fcollisionsurface(e, 1), _fgetsurface(wall, 1));
        EXPECT_EQ(_fcollisiontriangle(e, 1) <= 1, true);
        // The wall records the same contact, naming the sphere.
        ASSERT_EQ(_fcountcollisions(wall), 1);
        EXPECT_EQ(_fcollisionentity(wall, 1), e);
        expectNear(point(wall, 1), c.contactPoint);
        _ffreeentity(e);
        _ffreeentity(wall);
    }
}

TEST_F(Collide, ASphereStopsInACornerAndNeverLeavesAClosedRoom) {
    _fcollisions(1, 2, 2, 2);
    panel({5, 0, 0}, {-1, 0, 0});
    panel({0, 0, 5}, {0, 0, -1});
    int32_t e = ball({0, 0, 0});
    moveTo(e, {10, 0, 8});
    update();
    expectNear(at(e), {3.999f, 0, 3.999f});
    EXPECT_EQ(_fcountcollisions(e), 2);
    // Pushing on into the corner from where it rests moves it no more.
    moveTo(e, {6, 0, 9});
    update();
    expectNear(at(e), {3.999f, 0, 3.999f});
}

TEST_F(Collide, AWalkerWithGravityClimbsAShallowSlopeButNotASteepOne) {
    _fcollisions(1, 2, 2, 3);
    panel({0, 0, -20}, {0, 1, 0});  // the floor ends at z = 0, where the slope starts
    for (float degrees : {20.f, 70.f}) {
        SCOPED_TRACE(degrees);
        float s = std::sin(math3d::radians(degrees)), c = std::cos(math3d::radians(degrees));
        int32_t slope = panel(Vec3{0, s, c} * 20, {0, c, -s});
        int32_t e = ball({0, 1.001f, -3});
        Vec3 before;
        for (int step = 0; step < 30; ++step) {
            before = at(e);
            _ftranslateentity(e, 0, -0.1f, 0.25f, 1);
            update();
        }
        Vec3 end = at(e);
        if (degrees < 45) {
            EXPECT_GT(end.z, 2);
            EXPECT_NEAR(end.y, end.z * s / c + 1.001f / c, 1e-3f);  // resting on the slope
        } else {
            expectNear(end, before);  // blocked at the foot of the slope
            EXPECT_NEAR(end.y, 1.001f, 1e-3f);
            EXPECT_LT(end.z, 0);
        }
        _ffreeentity(e);
        _ffreeentity(slope);
    }
}

TEST_F(Collide, AFastSphereDoesNotPassAThinWall) {
    _fcollisions(1, 2, 2, 2);
    int32_t wall = _fcreatecube(0);  // 2 by 2 by 2, squeezed to 0.02 thick
    _fscaleentity(wall, 50, 50, 0.01f, 0);
    _fentitytype(wall, 2, 0);
    for (float speed : {10.f, 1000.f, 1e6f}) {
        int32_t e = ball({0, 0, -5});
        moveTo(e, {0.5f, 0, speed});
        update();
        EXPECT_NEAR(at(e).z, -1.011f, 1e-3f) << speed;
        EXPECT_EQ(_fcollisionentity(e, 1), wall);
        _ffreeentity(e);
    }
}

TEST_F(Collide, AnEllipsoidIsTallerAndReportsWorldUnits) {
    _fcollisions(1, 2, 2, 1);
    panel({0, 1, 0}, {0, 1, 0});
    int32_t e = ball({0, 10, 0});
    _fentityradius(e, 1, 2);
    moveTo(e, {0, -5, 0});
    update();
    // Squeezed by 1/2 the floor is at 0.5 and the centre stops at 1.501, so 3.002 in the world.
    expectNear(at(e), {0, 3.002f, 0});
    expectNear(point(e, 1), {0, 1, 0});
    expectNear(normal(e, 1), {0, 1, 0});
}

}  // namespace
}  // namespace tarsk::test
