// Collision rules and the order of a world update: spheres and boxes as destinations,
// the first rule kept, type 0, processing order between two movers, tiny moves, and
// the commands' checks.
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"
#include "tests/engine3d/collide/collide_fixture.h"

namespace tarsk::test {
namespace {

using math3d::Vec3;

ObjectEntity& object(int32_t e) { return *fromHandle<Entity>(e)->asObject(); }

TEST_F(Collide, SpheresAndBoxesStopMoversAndRecordNoTriangle) {
    struct Case {
        int32_t method;
        Vec3 obstacle;
        Vec3 end, contactPoint;
    } cases[] = {
        {1, {0, 0, 5}, {0, 0, 2.999f}, {0, 0, 4}},          // radius 1 around (0, 0, 5)
        {3, {0, 0, 6}, {0, 0, 3.999f}, {0, 0, 5}},          // box −1 ... 1 around (0, 0, 6)
        {3, {0.5f, 0, 6}, {0, 0, 3.999f}, {0, 0, 5}},       // still its face
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        _fclearcollisions();
        _fcollisions(1, 3, c.method, 1);
        int32_t obstacle = ball(c.obstacle, 3);
        _fscaleentity(obstacle, 7, 7, 7, 0);  // neither the sphere nor the box scales
        int32_t e = ball({0, 0, 0});
        moveTo(e, {0, 0, 10});
        update();
        expectNear(at(e), c.end);
        ASSERT_EQ(_fcountcollisions(e), 1);
        expectNear(point(e, 1), c.contactPoint);
        expectNear(normal(e, 1), {0, 0, -1});
        EXPECT_EQ(_fcollisionsurface(e, 1), 0);
        EXPECT_EQ(_fcollisiontriangle(e, 1), 65535);
        EXPECT_EQ(_fentitycollided(e, 3), obstacle);
        EXPECT_EQ(_fentitycollided(obstacle, 1), e);
        EXPECT_EQ(_fentitycollided(e, 1), 0);
        _ffreeentity(e);
        _ffreeentity(obstacle);
    }
}

TEST_F(Collide, TheFirstRuleForADestinationStaysAndTypeZeroTakesNoPart) {
    _fcollisions(1, 2, 2, 1);
    _fcollisions(1, 2, 2, 2);  // ignored: the mover stops rather than slides
    _fcollisions(1, 0, 1, 1);
    _fcollisions(0, 1, 1, 1);
    _fcollisions(1000, 1, 1, 1);  // a type no entity can have
    ASSERT_EQ(currentWorld()->collisions.rulesOf(1).size(), 2u);
    EXPECT_EQ(currentWorld()->collisions.rulesOf(1)[0].response, 1);
    panel({5, 0, 0}, {-1, 0, 0});
    int32_t e = ball({0, 0, 0});
    int32_t still = ball({0, 0, 3}, 0);  // type 0: never hit
    moveTo(e, {10, 0, 10});
    update();
    expectNear(at(e), {3.999f, 0, 3.999f});
    int32_t untyped = ball({0, 0, 0}, 0);  // type 0: never sweeps
    moveTo(untyped, {10, 0, 0});
    update();
    expectNear(at(untyped), {10, 0, 0});
    EXPECT_EQ(_fcountcollisions(still), 0);
    _fclearcollisions();
    moveTo(e, {10, 0, 0});
    update();
    expectNear(at(e), {10, 0, 0});
}

TEST_F(Collide, LaterMoversSeeEarlierOnesWhereTheyEnded) {
    _fcollisions(1, 1, 1, 1);
    // a moves first and stops at b's old place; b, already hit, keeps only its own sweep.
    int32_t a = ball({0, 0, 0}), b = ball({0, 0, 11});
    moveTo(a, {0, 0, 10});
    moveTo(b, {0, 0, 12});
    update();
    expectNear(at(a), {0, 0, 8.999f});
    expectNear(at(b), {0, 0, 12});
    EXPECT_EQ(_fcountcollisions(a), 1);
    EXPECT_EQ(_fcountcollisions(b), 0);
    // Towards each other: a misses b's old place, b then stops at a's new one.
    moveTo(a, {0, 0, 9});
    moveTo(b, {0, 0, 10});
    update();
    expectNear(at(a), {0, 0, 9});
    expectNear(at(b), {0, 0, 11.001f});
    EXPECT_EQ(_fcollisionentity(a, 1), b);
    EXPECT_EQ(_fcollisionentity(b, 1), a);
    expectNear(object(a).velocity, {0, 0, 9 - 8.999f});
    // A freed party stays in the list but counts for no type.
    EXPECT_EQ(_fentitycollided(a, 1), b);
    _ffreeentity(b);
    EXPECT_EQ(_fcountcollisions(a), 1);
    EXPECT_EQ(_fentitycollided(a, 1), 0);
}

TEST_F(Collide, TinyMovesAreUndoneAndResetEntityTeleports) {
    _fcollisions(1, 2, 2, 1);
    panel({5, 0, 0}, {-1, 0, 0});
    int32_t e = ball({0, 0, 0});
    moveTo(e, {0.0000005f, 0, 0});
    update();
    EXPECT_EQ(at(e).x, 0);
    moveTo(e, {10, 0, 0});
    _fresetentity(e);
    update();
    expectNear(at(e), {10, 0, 0});
    EXPECT_EQ(_fcountcollisions(e), 0);
}

TEST_F(Collide, CommandsSetTypesRadiiAndBoxes) {
    int32_t parent = ball({0, 0, 0}), child = _fcreatepivot(parent);
    _fentitytype(parent, 7, 1);
    EXPECT_EQ(_fgetentitytype(child), 7);
    _fentitytype(parent, 8, 0);
    EXPECT_EQ(_fgetentitytype(parent), 8);
    EXPECT_EQ(_fgetentitytype(child), 7);
    _fentityradius(parent, 2, 0);
    expectNear(object(parent).collisionRadii, {2, 2, 2});
    _fentityradius(parent, 2, 3);
    expectNear(object(parent).collisionRadii, {2, 3, 2});
    _fentitybox(parent, 1, 2, 3, -2, 4, -6);
    expectNear(object(parent).collisionBoxMin, {-1, 2, -3});
    expectNear(object(parent).collisionBoxMax, {1, 6, 3});
}

TEST_F(Collide, CommandsCheckTheirArguments) {
    int32_t e = ball({0, 0, 0});
    EXPECT_EQ(errorOf([&] { _fcollisionx(e, 1); }), "Collision index out of range");
    EXPECT_EQ(errorOf([&] { _fcollisiontriangle(e, 0); }), "Collision index out of range");
    EXPECT_EQ(errorOf([&] { _fresetentity(e + 16); }), "Entity does not exist");
    debugChecks = true;
    EXPECT_EQ(errorOf([&] { _fentitytype(e, 1000, 0); }), "EntityType ID must be in the range 0...999");
    EXPECT_EQ(errorOf([&] { _fentitytype(e, -1, 0); }), "EntityType ID must be in the range 0...999");
    // A world no 3D mode opened serves programs without debug checks only.
    EXPECT_EQ(errorOf([] { _fcollisions(1, 2, 2, 2); }), "3D Graphics mode not set");
    EXPECT_EQ(errorOf([] { _fclearcollisions(); }), "3D Graphics mode not set");
    debugChecks = false;
    EXPECT_EQ(_fgetentitytype(e), 1);
}

}  // namespace
}  // namespace tarsk::test
