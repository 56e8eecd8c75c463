// Copies of animated hierarchies (CopyEntity): each copy animates its own objects and
// bones, sharing the key sets until one is changed, and a controller never reaches an
// animated object once it was freed, even when a new entity takes its record.
#include <gtest/gtest.h>

#include <string>

#include "runtime/engine3d/animation/skin.h"
#include "runtime/engine3d/mesh/mesh_handles.h"
#include "runtime/engine3d/world/object_entity.h"
#include "tests/engine3d/engine3d_fixture.h"

namespace tarsk::test {
namespace {

// A pivot with a child whose y goes from 0 to 10 over 10 frames of sequence 0.
int32_t makeLift() {
    int32_t root = _fcreatepivot(0);
    int32_t child = _fcreatepivot(root);
    _fsetanimkey(child, 0, 1, 1, 1);
    _fpositionentity(child, 0, 10, 0, 0);
    _fsetanimkey(child, 10, 1, 1, 1);
    _fpositionentity(child, 0, 0, 0, 0);
    EXPECT_EQ(_faddanimseq(root, 10), 0);
    return root;
}

class AnimationCopies : public World3D {};

TEST_F(AnimationCopies, ACopyAnimatesItsOwnHierarchyWithSharedKeys) {
    int32_t root = makeLift();
    int32_t copy = _fcopyentity(root, 0);
    _fsetanimtime(copy, 5, 0);
    EXPECT_FLOAT_EQ(_fentityy(_fgetchild(copy, 1), 0), 5);
    EXPECT_FLOAT_EQ(_fentityy(_fgetchild(root, 1), 0), 0);
    _fsetanimtime(root, 2, 0);
    EXPECT_FLOAT_EQ(_fentityy(_fgetchild(root, 1), 0), 2);
    EXPECT_FLOAT_EQ(_fentityy(_fgetchild(copy, 1), 0), 5);
    EXPECT_FLOAT_EQ(_fanimtime(copy), 5);
    const AnimationController& original = *liveObject(root)->animation;
    const AnimationController& copied = *liveObject(copy)->animation;
    EXPECT_NE(&original, &copied);
    EXPECT_TRUE(copied.keys[0][1].sharesWith(original.keys[0][1]));
    // A copy of a subtree without the controller's owner: the owner's controller is not copied.
    EXPECT_EQ(liveObject(_fcopyentity(_fgetchild(root, 1), 0))->animation, nullptr);
}

TEST_F(AnimationCopies, OwnKeysAreSharedUntilSetAnimKeyChangesOne) {
    int32_t e = _fcreatepivot(0);
    _fsetanimkey(e, 0, 1, 1, 1);
    int32_t copy = _fcopyentity(e, 0);
    EXPECT_TRUE(liveObject(copy)->keys.sharesWith(liveObject(e)->keys));
    _fpositionentity(copy, 3, 0, 0, 0);
    _fsetanimkey(copy, 4, 1, 0, 0);
    EXPECT_FALSE(liveObject(copy)->keys.sharesWith(liveObject(e)->keys));
    EXPECT_EQ(liveObject(e)->keys->positions.size(), 1u);
    EXPECT_EQ(liveObject(copy)->keys->positions.size(), 2u);
    // Each takes its own keys into its own controller.
    _faddanimseq(e, 4);
    _faddanimseq(copy, 4);
    _fsetanimtime(e, 2, 0);
    _fsetanimtime(copy, 2, 0);
    EXPECT_FLOAT_EQ(_fentityx(e, 0), 0);
    EXPECT_FLOAT_EQ(_fentityx(copy, 0), 1.5f);
}

TEST_F(AnimationCopies, ASkinnedCopyFollowsItsOwnBones) {
    int32_t root = _floadanimmesh(S(std::string(TARSK_TEST_SOURCES) + "/animation/fixtures/two_bones.x"), 0);
    ASSERT_NE(root, 0);
    int32_t copy = _fcopyentity(root, 0);
    _fsetanimtime(copy, 10, 0);
    auto vertex1 = [](int32_t model) {
        Mesh& body = liveMesh(_ffindchild(model, S("Body")));
        body.skin()->prepare(body, nullptr, false);
        return body.skin()->skinnedVertices(0)[1].position;
    };
    expectNear(vertex1(copy), {10, 2, 5});
    expectNear(vertex1(root), {0, 2, 5});
    EXPECT_EQ(liveMesh(_ffindchild(copy, S("Body"))).skin()->bones()[1].get(),
              liveEntity(_ffindchild(copy, S("BoneA"))));
}

TEST_F(AnimationCopies, AFreedObjectsRecordTakenByANewEntityIsNeverAnimated) {
    int32_t root = makeLift();
    int32_t child = _fgetchild(root, 1);
    _ffreeentity(child);
    int32_t reused = 0;
    for (int i = 0; i < 64 && !reused; ++i)
        if (int32_t e = _fcreatepivot(0); e == child) reused = e;
    ASSERT_NE(reused, 0) << "the arena gave no entity the freed record";
    _fsetanimtime(root, 5, 0);
    EXPECT_FLOAT_EQ(_fentityy(reused, 0), 0);
}

}  // namespace
}  // namespace tarsk::test
