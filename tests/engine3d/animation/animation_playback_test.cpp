// Keyframe playback through the commands: key evaluation, the three modes and their
// turning points, transitions, SetAnimTime wrapping, adding and extracting sequences,
// the queries without a controller, animated objects freed under a controller, and
// sequences appended from a model file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/engine3d/animation/animation_keys.h"
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/world/update_world.h"
#include "runtime/engine3d/world/world.h"
#include "tests/engine3d/engine3d_fixture.h"
#include "tests/engine3d/loaders/model_writers.h"

namespace tarsk::test {
namespace {

using math3d::Vec3;

void update(float elapsed) { updateWorld(*currentWorld(), elapsed); }

class AnimationPlayback : public World3D {
protected:
    // A pivot whose x equals the time: sequence 0 of length 20 with keys at frames 0 and 20.
    int32_t makeRamp() {
        int32_t e = _fcreatepivot(0);
        _fsetanimkey(e, 0, 1, 1, 1);
        _fpositionentity(e, 20, 0, 0, 0);
        _fsetanimkey(e, 20, 1, 1, 1);
        EXPECT_EQ(_faddanimseq(e, 20), 0);
        return e;
    }
};

TEST(AnimationKeyValues, ClampOutsideTheKeysAndInterpolateBetween) {
    AnimationKeys keys;
    keys.positions = {{0, Vec3{0, 0, 0}}, {10, Vec3{10, 0, 0}}};
    struct Case {
        float t, x;
    } cases[] = {{2.5f, 2.5f}, {12, 10}, {-1, 0}, {10, 10}, {0, 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(positionAt(keys, c.t).x, c.x) << c.t;
    // Out of int32_t's range and NaN evaluate without undefined behaviour.
    EXPECT_FLOAT_EQ(positionAt(keys, 1e30f).x, 10);
    EXPECT_FLOAT_EQ(positionAt(keys, -1e30f).x, 0);
    EXPECT_FLOAT_EQ(scaleAt(keys, 3).y, 1);  // no scale keys: the neutral scale
}

TEST_F(AnimationPlayback, ModesAdvanceWrapTurnAndStop) {
    struct Case {
        int32_t mode;
        float speed, elapsed, time, speedAfter;
        int32_t animating;
    } cases[] = {
        {1, 1, 25, 5, 1, 1},     // loop wraps
        {1, -1, 25, 15, -1, 1},  // backwards from the end, wraps below 0
        {2, 1, 25, 15, -1, 1},   // ping-pong turns at the end
        {3, 1, 25, 20, 1, 0},    // one-shot stops on the last frame
        {3, -1, 25, 0, -1, 0},   // backwards one-shot starts at the length, stops at 0
        {1, 0.5f, 10, 5, 0.5f, 1},
    };
    for (const Case& c : cases) {
        int32_t e = makeRamp();
        _fanimate(e, c.mode, c.speed, 0, 0);
        update(c.elapsed);
        EXPECT_FLOAT_EQ(_fanimtime(e), c.time) << c.mode << " " << c.speed;
        EXPECT_FLOAT_EQ(_fentityx(e, 0), c.time) << c.mode << " " << c.speed;
        EXPECT_FLOAT_EQ(liveObject(e)->animation->speed, c.speedAfter) << c.mode << " " << c.speed;
        EXPECT_EQ(_fanimating(e), c.animating) << c.mode << " " << c.speed;
        EXPECT_EQ(_fanimlength(e), 20);
    }
}

TEST_F(AnimationPlayback, PingPongTurnsAgainAtTheStart) {
    int32_t e = makeRamp();
    _fanimate(e, 2, 1, 0, 0);
    update(25);  // 15, going back
    update(20);  // back past 0 by 5
    EXPECT_FLOAT_EQ(_fanimtime(e), 5);
    EXPECT_FLOAT_EQ(liveObject(e)->animation->speed, 1);
}

TEST_F(AnimationPlayback, SpeedZeroPosesAtTheStartAndStops) {
    int32_t e = makeRamp();
    _fpositionentity(e, 7, 0, 0, 0);
    _fanimate(e, 1, 0, 0, 0);
    EXPECT_FLOAT_EQ(_fentityx(e, 0), 0);
    EXPECT_EQ(_fanimating(e), 0);
    _fanimate(e, 1, 1, 0, 0);
    _fanimate(e, 0, 0, 0, 0);  // mode 0, speed 0: stops where it is
    EXPECT_EQ(_fanimating(e), 0);
    update(5);
    EXPECT_FLOAT_EQ(_fanimtime(e), 0);
}

TEST_F(AnimationPlayback, TransitionBlendsTowardsTheNewSequenceThenPlaysIt) {
    int32_t e = makeRamp();
    // Sequence 1: x from 100 to 120 and a quarter turn of yaw over 10 frames.
    _fpositionentity(e, 100, 0, 0, 0);
    _frotateentity(e, 0, 0, 0, 0);
    _fsetanimkey(e, 0, 1, 1, 1);
    _fpositionentity(e, 120, 0, 0, 0);
    _frotateentity(e, 0, 90, 0, 0);
    _fsetanimkey(e, 10, 1, 1, 1);
    ASSERT_EQ(_faddanimseq(e, 10), 1);

    _fsetanimtime(e, 10, 0);  // x 10, yaw 0
    _fanimate(e, 1, 1, 1, 10);
    EXPECT_EQ(_fanimating(e), 1);
    update(5);  // midpoint: halfway from sequence 0's pose to sequence 1's frame 0
    EXPECT_FLOAT_EQ(_fentityx(e, 0), 55);
    EXPECT_EQ(_fanimating(e), 1);
    EXPECT_FLOAT_EQ(_fanimtime(e), 0);
    update(5);  // transition done; the rest of the step plays
    EXPECT_FLOAT_EQ(_fanimtime(e), 5);
    EXPECT_FLOAT_EQ(_fentityx(e, 0), 110);
    EXPECT_NEAR(_fentityyaw(e, 0), 45, 1e-3);  // slerped halfway
    EXPECT_EQ(_fanimseq(e), 1);
    EXPECT_EQ(_fanimlength(e), 10);
}

TEST_F(AnimationPlayback, TransitionWithoutSpeedEndsPosedAndStopped) {
    int32_t e = makeRamp();
    _fsetanimtime(e, 10, 0);
    _fanimate(e, 1, 0, 0, 4);
    EXPECT_EQ(_fanimating(e), 1);
    update(2);
    EXPECT_FLOAT_EQ(_fentityx(e, 0), 5);
    update(2);
    EXPECT_FLOAT_EQ(_fentityx(e, 0), 0);
    EXPECT_EQ(_fanimating(e), 0);
}

TEST_F(AnimationPlayback, SetAnimTimeWrapsIntoTheSequenceAndStops) {
    int32_t e = makeRamp();
    _fanimate(e, 1, 1, 0, 0);
    _fsetanimtime(e, -5, 0);
    EXPECT_FLOAT_EQ(_fanimtime(e), 15);
    EXPECT_FLOAT_EQ(_fentityx(e, 0), 15);
    EXPECT_EQ(_fanimating(e), 0);
    _fsetanimtime(e, 3, 7);  // no sequence 7: nothing changes
    EXPECT_FLOAT_EQ(_fanimtime(e), 15);
    _fanimate(e, 1, 1, 7, 0);
    EXPECT_EQ(_fanimating(e), 0);
}

TEST_F(AnimationPlayback, AddAnimSeqTakesTheOwnKeysOfTheWholeHierarchy) {
    int32_t root = _fcreatepivot(0);
    int32_t child = _fcreatepivot(root);
    _fsetanimkey(child, 0, 1, 0, 0);
    _fpositionentity(child, 0, 8, 0, 0);
    _fsetanimkey(child, 4, 1, 0, 0);
    EXPECT_EQ(_faddanimseq(root, 4), 0);
    EXPECT_TRUE(liveObject(child)->keys.empty());
    _fpositionentity(child, 0, 0, 6, 0);
    _fsetanimkey(child, 0, 1, 0, 0);
    EXPECT_EQ(_faddanimseq(root, 2), 1);
    _fsetanimtime(root, 1, 0);
    expectNear(position(child, 0), {0, 2, 0});
    _fsetanimtime(root, 1, 1);
    expectNear(position(child, 0), {0, 0, 6});
}

TEST_F(AnimationPlayback, ExtractAnimSeqRenumbersTheKeysInItsRange) {
    int32_t e = _fcreatepivot(0);
    const float xs[] = {0, 10, 30, 60};
    for (int32_t i = 0; i < 4; ++i) {
        _fpositionentity(e, xs[i], 0, 0, 0);
        _fsetanimkey(e, i * 10, 1, 0, 0);
    }
    ASSERT_EQ(_faddanimseq(e, 30), 0);
    EXPECT_EQ(_fextractanimseq(e, 10, 20, 0), 1);
    _fsetanimtime(e, 5, 1);
    EXPECT_EQ(_fanimlength(e), 10);
    EXPECT_FLOAT_EQ(_fentityx(e, 0), 20);  // between old frames 10 and 20
    const auto& keys = liveObject(e)->animation->keys[1][0]->positions;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.begin()->first, 0);
    EXPECT_EQ(keys.rbegin()->first, 10);
    EXPECT_EQ(_fextractanimseq(e, 0, 5, 9), -1);  // no sequence 9
}

TEST_F(AnimationPlayback, WithoutAControllerQueriesGiveTheirFailureValues) {
    int32_t e = _fcreatepivot(0);
    EXPECT_EQ(_fanimseq(e), -1);
    EXPECT_FLOAT_EQ(_fanimtime(e), -1);
    EXPECT_EQ(_fanimlength(e), -1);
    EXPECT_EQ(_fanimating(e), 0);
    EXPECT_EQ(_fextractanimseq(e, 0, 5, 0), -1);
    EXPECT_EQ(errorOf([&] { _fanimate(e, 1, 1, 0, 0); }), "Entity has no animation");
    EXPECT_EQ(errorOf([&] { _fsetanimtime(e, 1, 0); }), "Entity has not animation");
    EXPECT_EQ(errorOf([&] { _fanimseq(e + 16); }), "Entity does not exist");
}

TEST_F(AnimationPlayback, AFreedAnimatedChildIsLeftOut) {
    int32_t root = _fcreatepivot(0);
    int32_t child = _fcreatepivot(root);
    _fsetanimkey(child, 0, 1, 1, 1);
    _fsetanimkey(root, 0, 1, 1, 1);
    _faddanimseq(root, 10);
    _ffreeentity(child);
    _fanimate(root, 1, 1, 0, 2);
    update(1);
    update(5);
    EXPECT_FLOAT_EQ(_fanimtime(root), 5);  // the step that ends the transition plays on
}

// A .t3d model: a mesh "root" with a child "arm" whose x goes from x0 to x0 + 10 over
// 10 frames.
std::string writeArmModel(const std::string& name, float x0) {
    ChunkWriter w;
    w.beginT3d("TT3D"), w.i32(1);
    w.beginT3d("NODE"), w.str("root"), w.floats({0, 0, 0, 1, 1, 1, 1, 0, 0, 0});
    w.beginT3d("MESH"), w.i32(-1), w.beginT3d("VRTS"), w.ints({0, 0, 0}), w.floats({0, 0, 0}), w.end(), w.end();
    w.beginT3d("NODE"), w.str("arm"), w.floats({0, 0, 0, 1, 1, 1, 1, 0, 0, 0});
    w.beginT3d("KEYS"), w.i32(1), w.i32(0), w.floats({x0, 0, 0}), w.i32(10), w.floats({x0 + 10, 0, 0}), w.end();
    w.end();
    w.beginT3d("ANIM"), w.ints({0, 10}), w.f32(25), w.end();
    w.end(), w.end();
    std::string path = (std::filesystem::temp_directory_path() / (name + std::to_string(getpid()) + ".t3d")).string();
    writeFile(path, w.bytes);
    return path;
}

TEST_F(AnimationPlayback, LoadAnimSeqAppendsTheFilesKeysByNodeName) {
    std::string walk = writeArmModel("walk", 0), wave = writeArmModel("wave", 50);
    int32_t root = _floadanimmesh(S(walk), 0);
    ASSERT_NE(root, 0);
    int32_t arm = _ffindchild(root, S("arm"));
    EXPECT_EQ(_floadanimseq(root, S(wave)), 1);
    EXPECT_EQ(_floadanimseq(root, S("no such file.t3d")), 1);
    _fanimate(root, 1, 1, 1, 0);
    update(5);
    EXPECT_FLOAT_EQ(_fentityx(arm, 0), 55);
    _fsetanimtime(root, 2, 0);
    EXPECT_FLOAT_EQ(_fentityx(arm, 0), 2);
    EXPECT_EQ(_floadanimseq(_fcreatepivot(0), S(wave)), -1);
    std::filesystem::remove(walk);
    std::filesystem::remove(wave);
}

}  // namespace
}  // namespace tarsk::test
