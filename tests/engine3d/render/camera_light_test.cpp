// Cameras (settings, frustum, projection), lights (records, cone angles) and the
// tweened render transform.
#include <cmath>

#include "tests/engine3d/engine3d_fixture.h"
#include "runtime/engine3d/render/camera.h"
#include "runtime/engine3d/render/light.h"
#include "runtime/host/arena.h"

namespace tarsk::test {
namespace {

using CameraLight = World3D;

// Resolves a command handle to its entity and views it as a camera; every handle passed here comes
// from CreateCamera.
Camera* cameraOf(int32_t handle) { return fromHandle<Entity>(handle)->asCamera(); }
// Resolves a command handle the same way as a light; every handle passed here comes from
// CreateLight.
Light* lightOf(int32_t handle) { return fromHandle<Entity>(handle)->asLight(); }

// Frustum width is 2·near ÷ zoom and height is width × viewport height ÷ width: 200 × 100 at zoom
// 1 gives 2 × 1, zoom 2 gives 1, and near 2 with zoom 2 gives 2 again.
TEST_F(CameraLight, FrustumFollowsZoomRangeAndViewport) {
    Camera* c = cameraOf(_fcreatecamera(0));
    _fcameraviewport(handleOf(c), 0, 0, 200, 100);
    EXPECT_FLOAT_EQ(c->frustumWidth(), 2);
    EXPECT_FLOAT_EQ(c->frustumHeight(), 1);
    _fcamerazoom(handleOf(c), 2);
    EXPECT_FLOAT_EQ(c->frustumWidth(), 1);
    // 2·atan(0.5) is the horizontal field of view for half-width 0.5 at distance 1, about 53.13
    // degrees at zoom 2.
    EXPECT_NEAR(2 * std::atan(0.5f) / math3d::kDegreesToRadians, 53.13f, 0.01f);
    _fcamerarange(handleOf(c), 2, 100);
    EXPECT_FLOAT_EQ(c->frustumWidth(), 2);
    const Frustum& f = c->frustum();
    // A near-plane corner at z = 2: half-width 1, half-height 0.5.
    expectNear(f.points[1], {1, 0.5f, 2});
    // The matching far corner scales by 100 ÷ 2, giving (−50, −25, 100); point 8 is the eye at the
    // origin.
    expectNear(f.points[7], {-50, -25, 100});
    expectNear(f.points[8], {0, 0, 0});
    // Inside points are on the inner side of every plane; each plane excludes its side.
    for (const Plane3& p : f.planes) EXPECT_GT(math3d::dot(p.n, {0, 0, 50}) + p.d, 0);
    // One point per plane, in plane order near, far, left, right, top, bottom; at z = 50 the
    // view's half-width is 25 and half-height 12.5, so x −30 and 30 or y 20 and −20 lie just
    // outside.
    math3d::Vec3 outside[6] = {{0, 0, 1}, {0, 0, 101}, {-30, 0, 50}, {30, 0, 50}, {0, 20, 50}, {0, -20, 50}};
    for (int i = 0; i < 6; ++i) EXPECT_LT(math3d::dot(f.planes[i].n, outside[i]) + f.planes[i].d, 0) << i;
}

// Viewport 100 × 50 at zoom 1 makes the frustum 2 × 1 at near 1; p[0][0] = 2n ÷ 2 = 1 and p[1][1]
// = 2n ÷ 1 = 2.
TEST_F(CameraLight, ProjectionMatrices) {
    Camera* c = cameraOf(_fcreatecamera(0));
    _fcameraviewport(handleOf(c), 0, 0, 100, 50);
    _fcamerarange(handleOf(c), 1, 11);
    Matrix4 p = c->projection();
    EXPECT_FLOAT_EQ(p[0][0], 1);
    EXPECT_FLOAT_EQ(p[1][1], 2);
    // f ÷ (f − n) = 11 ÷ 10 and −n·f ÷ (f − n) = −1.1 map depth 1 to 0 and 11 to 1 after the
    // divide by w, which p[2][3] = 1 sets to z.
    EXPECT_FLOAT_EQ(p[2][2], 1.1f);
    EXPECT_FLOAT_EQ(p[3][2], -1.1f);
    EXPECT_FLOAT_EQ(p[2][3], 1);
    EXPECT_FLOAT_EQ(p[3][3], 0);
    _fcameraprojmode(handleOf(c), 2);
    p = c->projection();
    EXPECT_FLOAT_EQ(p[0][0], 1);
    // Orthographic depth is (z − n) ÷ (f − n): scale 0.1, offset −0.1, with w kept at 1.
    EXPECT_FLOAT_EQ(p[2][2], 0.1f);
    EXPECT_FLOAT_EQ(p[3][2], -0.1f);
    EXPECT_FLOAT_EQ(p[2][3], 0);
    EXPECT_FLOAT_EQ(p[3][3], 1);
    _fcameraprojmode(handleOf(c), 0);
    // Projection mode 0 switches the camera off.
    EXPECT_TRUE(c->disabled());
}

// With a 100 × 100 viewport the frustum is 2 × 2 at near 1, so the side planes lie at |x| = z and
// |y| = z.
TEST_F(CameraLight, BoxCullingNeedsAllCornersBehindOnePlane) {
    Camera* c = cameraOf(_fcreatecamera(0));
    _fcameraviewport(handleOf(c), 0, 0, 100, 100);
    auto box = [](math3d::Vec3 lo, math3d::Vec3 hi) {
        std::array<math3d::Vec3, 8> corners;
        // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z, so corner 0 is lo and corner 7 is
        // hi.
        for (int i = 0; i < 8; ++i) corners[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        return corners;
    };
    const Frustum& f = c->frustum();
    EXPECT_FALSE(cornersOutside(f, box({-1, -1, 9}, {1, 1, 11})));
    EXPECT_TRUE(cornersOutside(f, box({-1, -1, -5}, {1, 1, -3})));
    // At z 9 to 11 the right plane lies at x 9 to 11, so a box from x 20 to 22 is wholly past it.
    EXPECT_TRUE(cornersOutside(f, box({20, -1, 9}, {22, 1, 11})));
    // Straddling the left plane while far outside the top-left corner region is kept.
    EXPECT_FALSE(cornersOutside(f, box({-12, -1, 9}, {-8, 1, 11})));
    // Moved frustum: a camera at z = 100 turned round sees the box at z = 90.
    math3d::Transform view{math3d::rotationAxes(math3d::eulerToQuat(0, math3d::kPi, 0)), {0, 0, 100}};
    // Yaw π at z = 100 makes the camera look along −z, so z = 90 lies 10 ahead and z = 110 lies
    // behind.
    Frustum moved = transformFrustum(f, view);
    EXPECT_FALSE(cornersOutside(moved, box({-1, -1, 89}, {1, 1, 91})));
    EXPECT_TRUE(cornersOutside(moved, box({-1, -1, 109}, {1, 1, 111})));
}

TEST_F(CameraLight, SettingsAndCopies) {
    int32_t c = _fcreatecamera(0);
    Camera* cam = cameraOf(c);
    // 51 ÷ 255 gives the 0.2 checked below.
    _fcameraclscolor(c, 255, 0, 51);
    // Mode (0, 7) turns the colour clear off; the nonzero 7 turns the depth clear on.
    _fcameraclsmode(c, 0, 7);
    _fcamerafogcolor(c, 0, 255, 0);
    _fcamerafogrange(c, 5, 50);
    _fcamerafogmode(c, 1);
    EXPECT_FLOAT_EQ(cam->clearColour[0], 1);
    EXPECT_NEAR(cam->clearColour[2], 0.2f, 1e-6f);
    EXPECT_FALSE(cam->clearColourFlag);
    EXPECT_TRUE(cam->clearZFlag);
    EXPECT_FLOAT_EQ(cam->fogColour[1], 1);
    EXPECT_EQ(cam->fogMode, 1);
    EXPECT_FLOAT_EQ(cam->fogFar, 50);
    // The light is made as the camera's child, so the copy below has a child as well.
    int32_t l = _fcreatelight(2, c);
    EXPECT_EQ(text(_fentityclass(c)), "Camera");
    EXPECT_EQ(text(_fentityclass(l)), "Light");
    // A copied camera and its copied light both come back with class Pivot.
    int32_t copy = _fcopyentity(c, 0);
    EXPECT_EQ(text(_fentityclass(copy)), "Pivot");
    EXPECT_EQ(text(_fentityclass(_fgetchild(copy, 1))), "Pivot");
    EXPECT_EQ(errorOf([&] { _fcamerazoom(l, 2); }), "Entity is not a camera");
    EXPECT_EQ(errorOf([&] { _flightrange(c, 2); }), "Entity is not a light");
    EXPECT_EQ(errorOf([&] { _fcreatecamera(12345); }), "Parent entity does not exist");
}

TEST_F(CameraLight, LightRecords) {
    struct Case {
        int32_t type;
        LightType expected;
    } cases[] = {{1, LightType::Directional}, {2, LightType::Point}, {3, LightType::Spot}, {0, LightType::Directional},
                 {7, LightType::Directional}};
    // Types 1 to 3 each map to their own kind; 0 and 7 fall back to Directional.
    for (const Case& k : cases) EXPECT_EQ(lightOf(_fcreatelight(k.type, 0))->record.type, k.expected) << k.type;
    int32_t l = _fcreatelight(3, 0);
    LightRecord& r = lightOf(l)->record;
    // The default range is the square root of the largest float.
    EXPECT_FLOAT_EQ(r.range, std::sqrt(3.4028235e38f));
    EXPECT_FLOAT_EQ(r.attenuation1, 0.001f);
    // Colours are divided by 255 without clamping, so 510 gives 2 and −255 gives −1.
    _flightcolor(l, 510, -255, 127.5f);
    EXPECT_FLOAT_EQ(r.diffuse[0], 2);
    EXPECT_FLOAT_EQ(r.diffuse[1], -1);
    EXPECT_NEAR(r.diffuse[2], 0.5f, 1e-6f);
    _flightrange(l, 50);
    // Range 50 gives attenuation 1 ÷ 50.
    EXPECT_FLOAT_EQ(r.attenuation1, 0.02f);
    _flightconeangles(l, 60, 30);
    EXPECT_FLOAT_EQ(r.theta, 60 * math3d::kDegreesToRadians);
    // An outer angle below the inner one is raised to it: (60, 30) stores 60 degrees for both.
    EXPECT_FLOAT_EQ(r.phi, r.theta);
    _flightconeangles(l, -10, 500);
    // Out-of-range angles are clamped: −10 becomes 0 and 500 becomes 180 degrees, π.
    EXPECT_FLOAT_EQ(r.theta, 0);
    EXPECT_FLOAT_EQ(r.phi, math3d::kPi);
    // Begin render copies the render transform's translation and z axis.
    _fpositionentity(l, 1, 2, 3, 0);
    _frotateentity(l, 0, 90, 0, 0);
    lightOf(l)->beginRender(1);
    expectNear(r.position, {1, 2, 3});
    // Yaw 90 turns the z axis from +z to −x.
    expectNear(r.direction, {-1, 0, 0});
}

// Both pivots are captured at the origin with unit scale; afterwards the child moves 10 along x,
// turns 90 and scales 3, and the parent moves to z = 100.
TEST_F(CameraLight, TweenInterpolatesCapturedLocalValues) {
    int32_t parent = _fcreatepivot(0);
    int32_t e = _fcreatepivot(parent);
    auto* pe = fromHandle<Entity>(parent)->asObject();
    auto* ee = fromHandle<Entity>(e)->asObject();
    pe->capture();
    ee->capture();
    _fmoveentity(e, 10, 0, 0);
    _fturnentity(e, 0, 90, 0, 0);
    _fscaleentity(e, 3, 3, 3, 0);
    _fpositionentity(parent, 0, 0, 100, 0);
    int32_t late = _fcreatepivot(0);
    _fpositionentity(late, 4, 0, 0, 0);
    struct Case {
        float tween;
        math3d::Vec3 position, xAxis;
    } cases[] = {
        {0.5f, {5, 0, 50}, {2 * std::cos(0.7853982f), 0, 2 * std::sin(0.7853982f)}},
        {0, {0, 0, 0}, {1, 0, 0}},
        {1, {10, 0, 100}, {0, 0, 3}},
    };
    // Tween 0.5 gives the child halfway: position (5, 0, 50), scale 2 and yaw 45, so x axis 2·(cos
    // 45°, 0, sin 45°); tween 0 gives the captured state and 1 the current one, where yaw 90 sends
    // x to +z.
    for (const Case& k : cases) {
        pe->beginRender(k.tween);
        ee->beginRender(k.tween);
        expectNear(ee->renderTransform().t, k.position);
        expectNear(ee->renderTransform().m.i, k.xAxis);
    }
    // Never captured: drawn at its world transform whatever the tween.
    auto* le = fromHandle<Entity>(late)->asObject();
    // The late pivot has no captured values, so tween 0.5 still puts it at (4, 0, 0).
    le->beginRender(0.5f);
    expectNear(le->renderTransform().t, {4, 0, 0});
}

}  // namespace
}  // namespace tarsk::test
