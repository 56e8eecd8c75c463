// Parenting, child lists, names and classes, the lazy transforms behind the dirty
// bits, and hierarchies too deep for recursion.
#include <vector>

#include "tests/engine3d/engine3d_fixture.h"
#include "runtime/engine3d/world/entity.h"
#include "runtime/host/arena.h"

namespace tarsk::test {
namespace {

// Shorthand for reading dirty flags through the raw Entity pointer.
Entity* entity(int32_t handle) { return fromHandle<Entity>(handle); }

using Hierarchy = World3D;

// Children keep creation order, and reparenting c onto p appends it third. Indices 0 and 4 are out
// of range and return 0 rather than an error.
TEST_F(Hierarchy, ChildrenKeepTheirOrderAndReparentingAppends) {
    int32_t p = _fcreatepivot(0);
    int32_t a = _fcreatepivot(p), b = _fcreatepivot(p), c = _fcreatepivot(0);
    _fentityparent(c, p, 1);
    EXPECT_EQ(_fcountchildren(p), 3);
    EXPECT_EQ(_fgetchild(p, 1), a);
    EXPECT_EQ(_fgetchild(p, 2), b);
    EXPECT_EQ(_fgetchild(p, 3), c);
    EXPECT_EQ(_fgetchild(p, 0), 0);
    EXPECT_EQ(_fgetchild(p, 4), 0);
    EXPECT_EQ(_fgetparent(a), p);
    // Passing the current parent again leaves the child list order untouched.
    _fentityparent(a, p, 1);  // already the parent: stays first
    EXPECT_EQ(_fgetchild(p, 1), a);
    // Parent 0 detaches a to the root level, so b moves up to child 1.
    _fentityparent(a, 0, 1);
    EXPECT_EQ(_fgetparent(a), 0);
    EXPECT_EQ(_fgetchild(p, 1), b);
    EXPECT_EQ(_fcountchildren(p), 2);
}

// Parenting p to itself or to its own grandchild g gives the same loop error, and both failed
// calls leave p's parent unchanged.
TEST_F(Hierarchy, ParentingRefusesLoopsAndUnknownHandles) {
    int32_t p = _fcreatepivot(0), c = _fcreatepivot(p), g = _fcreatepivot(c);
    EXPECT_EQ(errorOf([&] { _fentityparent(p, p, 1); }), "Entity cannot be parented to itself!");
    EXPECT_EQ(errorOf([&] { _fentityparent(p, g, 0); }), "Entity cannot be parented to itself!");
    EXPECT_EQ(_fgetparent(p), 0);  // unchanged by the failed calls
    EXPECT_EQ(errorOf([&] { _fentityparent(c, 12345, 0); }), "Parent entity does not exist");
    // A handle that was never issued fails the same way on creation as on reparenting.
    EXPECT_EQ(errorOf([&] { _fcreatepivot(c + 16); }), "Parent entity does not exist");
    EXPECT_EQ(errorOf([&] { _fcountchildren(0); }), "Entity does not exist");
    // After the world is destroyed, creation reports that no 3D mode is set. The world is then
    // recreated and asserted.
    tarsk3d_destroy();
    EXPECT_EQ(errorOf([] { _fcreatepivot(0); }), "3D Graphics mode not set");
    ASSERT_TRUE(tarsk3d_create());
}

// FindChild checks the entity itself and then searches depth first in child order. It needs an
// exact, case-sensitive, full-length match and never looks outside the starting subtree.
TEST_F(Hierarchy, NamesClassesAndFindChild) {
    int32_t root = _fcreatepivot(0), arm = _fcreatepivot(root), hand = _fcreatepivot(arm), leg = _fcreatepivot(root);
    _fnameentity(root, S("body"));
    _fnameentity(arm, S("limb"));
    _fnameentity(hand, S("hand"));
    _fnameentity(leg, S("limb"));
    EXPECT_EQ(text(_fentityname(hand)), "hand");
    // An entity that was never named reports an empty name.
    EXPECT_EQ(text(_fentityname(_fcreatepivot(0))), "");
    EXPECT_EQ(text(_fentityclass(root)), "Pivot");
    EXPECT_EQ(_ffindchild(root, S("body")), root);  // the entity itself first
    EXPECT_EQ(_ffindchild(root, S("limb")), arm);   // pre-order: arm before leg
    EXPECT_EQ(_ffindchild(root, S("hand")), hand);
    EXPECT_EQ(_ffindchild(root, S("Hand")), 0);     // case-sensitive
    EXPECT_EQ(_ffindchild(root, S("han")), 0);      // full length
    EXPECT_EQ(_ffindchild(leg, S("hand")), 0);
}

// The x reads first clear the world-stale bit on leaf and other. Positioning root then marks
// root's local transform stale and marks the world-stale bit on all four entities.
TEST_F(Hierarchy, MovingAParentMarksTheSubtreeOnceAndRebuildsOnDemand) {
    int32_t root = _fcreatepivot(0), mid = _fcreatepivot(root), leaf = _fcreatepivot(mid), other = _fcreatepivot(root);
    _fentityx(leaf, 1);
    _fentityx(other, 1);
    constexpr uint32_t kWorld = Entity::kWorldStale;
    EXPECT_EQ(entity(leaf)->dirtyFlags() & kWorld, 0u);
    _fpositionentity(root, 1, 2, 3, 0);
    EXPECT_NE(entity(root)->dirtyFlags() & Entity::kLocalStale, 0u);
    for (int32_t e : {root, mid, leaf, other}) EXPECT_NE(entity(e)->dirtyFlags() & kWorld, 0u);
    // A query rebuilds the chain above the leaf only.
    expectNear(position(leaf, 1), {1, 2, 3});
    // Only the queried chain root, mid, leaf is rebuilt, and the sibling branch stays stale until
    // it is read.
    for (int32_t e : {root, mid, leaf}) EXPECT_EQ(entity(e)->dirtyFlags() & kWorld, 0u);
    EXPECT_NE(entity(other)->dirtyFlags() & kWorld, 0u);
    _fpositionentity(root, 4, 5, 6, 0);
    _fpositionentity(mid, 1, 0, 0, 0);
    // Root (4, 5, 6) plus mid's local (1, 0, 0) under an unrotated, unscaled root gives leaf (5,
    // 5, 6).
    expectNear(position(leaf, 1), {5, 5, 6});
    expectNear(position(other, 1), {4, 5, 6});
}

// Global parenting keeps c's world position and angles. Local parenting keeps d's local (1, 2, 3)
// and so moves it in the world.
TEST_F(Hierarchy, ParentingGloballyKeepsWorldValuesAndLocallyKeepsLocalOnes) {
    int32_t p = _fcreatepivot(0);
    _fpositionentity(p, 10, 0, 0, 0);
    _frotateentity(p, 0, 90, 0, 0);
    _fscaleentity(p, 2, 2, 2, 0);
    int32_t c = _fcreatepivot(0);
    _fpositionentity(c, 1, 2, 3, 0);
    _frotateentity(c, 10, 20, 30, 0);
    _fentityparent(c, p, 1);
    expectNear(position(c, 1), {1, 2, 3});
    expectNear(angles(c, 1), {10, 20, 30}, 2e-3f);
    _fentityparent(c, 0, 1);
    int32_t d = _fcreatepivot(0);
    _fpositionentity(d, 1, 2, 3, 0);
    _fentityparent(d, p, 0);
    expectNear(position(d, 0), {1, 2, 3});
    // Under yaw 90 and scale 2: local x goes to world +z, local z to world -x.
    expectNear(position(d, 1), {10 - 6, 4, 2});
}

// A chain 100000 deep exercises world-transform queries, FindChild, copy and free. Each level adds
// y = 1, so the leaf sits at world y = 100000 and then follows root's x = 1.
TEST_F(Hierarchy, DeepChainsNeedNoRecursion) {
    constexpr int kDepth = 100000;
    int32_t root = _fcreatepivot(0), leaf = root;
    for (int i = 0; i < kDepth; ++i) {
        leaf = _fcreatepivot(leaf);
        _fpositionentity(leaf, 0, 1, 0, 0);
    }
    _fnameentity(leaf, S("tip"));
    EXPECT_FLOAT_EQ(_fentityy(leaf, 1), float(kDepth));
    _fpositionentity(root, 1, 0, 0, 0);
    EXPECT_FLOAT_EQ(_fentityx(leaf, 1), 1);
    EXPECT_EQ(_ffindchild(root, S("tip")), leaf);
    int32_t copy = _fcopyentity(root, 0);
    EXPECT_NE(_ffindchild(copy, S("tip")), 0);
    _ffreeentity(root);
    _ffreeentity(copy);
    // The leaf was freed along with root, so its handle is gone.
    EXPECT_EQ(errorOf([&] { _fentityx(leaf, 0); }), "Entity does not exist");
}

}  // namespace
}  // namespace tarsk::test
