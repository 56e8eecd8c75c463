// Skinned meshes: a hand-made two-bone .x model whose skinned vertices (weights 0.5/0.5,
// 1.0 and none) land where the bones put them after LoadAnimMesh, SetAnimTime, Animate
// with UpdateWorld, vertex edits and a freed bone, picks of the skinned pose, RenderWorld
// drawing the skinned copy (also after a pick), and a skinned, animated model made by
// others (assimp-testmodels) loading with its counts and moving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/engine3d/animation/skin.h"
#include "runtime/engine3d/mesh/mesh_handles.h"
#include "runtime/engine3d/world/update_world.h"
#include "tests/engine3d/engine3d_fixture.h"
#include "tests/engine3d/entities/entities_fixture.h"

namespace tarsk::test {
namespace {

using math3d::Vec3;

const std::string kTwoBones = std::string(TARSK_TEST_SOURCES) + "/animation/fixtures/two_bones.x";

// Surface 0 of a skinned mesh as it would be drawn now (from world transforms).
std::vector<DriverVertex> skinned(int32_t handle) {
    Mesh& mesh = liveMesh(handle);
    mesh.skin()->prepare(mesh, nullptr, false);
    return mesh.skin()->skinnedVertices(0);
}

void expectPositions(int32_t body, std::initializer_list<Vec3> expected) {
    std::vector<DriverVertex> v = skinned(body);
    ASSERT_EQ(v.size(), expected.size());
    size_t i = 0;
    for (Vec3 p : expected) {
        SCOPED_TRACE(i);
        expectNear(v[i++].position, p);
    }
}

class SkinnedMesh : public World3D {
protected:
    void SetUp() override {
        World3D::SetUp();
        root = _floadanimmesh(S(kTwoBones), 0);
        ASSERT_NE(root, 0);
        body = _ffindchild(root, S("Body"));
        ASSERT_NE(body, 0);
        ASSERT_NE(liveMesh(body).skin(), nullptr);
    }
    int32_t root = 0, body = 0;
};

TEST_F(SkinnedMesh, LoadsBonesAndWeightsAndStartsInTheBindPose) {
    EXPECT_EQ(liveMesh(body).skin()->bones().size(), 3u);  // the mesh, BoneA, BoneB
    EXPECT_TRUE(liveMesh(body).worldSpace);
    EXPECT_EQ(_fanimlength(root), 20);
    const std::vector<Vertex>& v = liveMesh(body).geometry().surfaces()[0]->vertices();
    EXPECT_EQ(v[0].bones[0], 1);
    EXPECT_EQ(v[0].bones[1], 2);
    EXPECT_FLOAT_EQ(v[0].weights[0], 0.5f);
    EXPECT_EQ(v[3].bones[0], kNoBone);
    // The offset matrices undo the bones' places: every vertex where the body frame puts it.
    expectPositions(body, {{1, 0, 5}, {0, 2, 5}, {0, 0, 6}, {0, 1, 6}});
}

TEST_F(SkinnedMesh, SetAnimTimeDeformsPositionsAndNormalsByWeightedBones) {
    _fsetanimtime(root, 10, 0);  // BoneA at x 10; BoneB turned half way round y
    expectPositions(body, {{5, 0, 0}, {10, 2, 5}, {0, 0, -6}, {0, 1, 6}});
    std::vector<DriverVertex> v = skinned(body);
    expectNear(v[0].normal, {0, 1, 0});   // both bones keep it: normalized sum
    expectNear(v[1].normal, {0, 0, -1});  // moved, not turned
    expectNear(v[2].normal, {0, 0, 1});   // turned with BoneB
}

TEST_F(SkinnedMesh, AnimateAndUpdateWorldMoveTheSkinEachStep) {
    _fanimate(root, 1, 1, 0, 0);
    updateWorld(*currentWorld(), 5);
    std::vector<DriverVertex> v = skinned(body);
    expectNear(v[1].position, {5, 2, 5});
    expectNear(v[3].position, {0, 1, 6});
    updateWorld(*currentWorld(), 5);
    expectNear(skinned(body)[1].position, {10, 2, 5});
    _fpositionentity(root, 0, 100, 0, 0);  // the whole model: every entry moves with it
    expectPositions(body, {{5, 100, 0}, {10, 102, 5}, {0, 100, -6}, {0, 101, 6}});
}

TEST_F(SkinnedMesh, EditedVerticesAreSkinnedAgainInTheSamePose) {
    skinned(body);
    _fvertexcolor(_fgetsurface(body, 1), 1, 255, 0, 0, 1);
    _fvertexcoords(_fgetsurface(body, 1), 3, 0, 4, 0);
    std::vector<DriverVertex> v = skinned(body);
    EXPECT_EQ(v[1].color, 0xFFFF0000u);
    expectNear(v[3].position, {0, 4, 5});
}

TEST_F(SkinnedMesh, AFreedBoneLeavesItsVerticesWithTheMesh) {
    _fsetanimtime(root, 10, 0);
    _ffreeentity(_ffindchild(root, S("BoneB")));
    // Another entity made in the freed record must not be taken for the bone.
    for (int i = 0; i < 8; ++i) _fpositionentity(_fcreatepivot(0), 50, 50, 50, 0);
    _fsetanimtime(root, 10, 0);
    expectPositions(body, {{6, 0, 5}, {10, 2, 5}, {0, 0, 6}, {0, 1, 6}});
}

TEST_F(SkinnedMesh, PicksHitTheSkinWhereTheBonesPutIt) {
    _fentitypickmode(body, 2, 1);
    // (7, 1) lies on the first triangle only once BoneA has carried its corner to x 10.
    EXPECT_EQ(_flinepick(7, 1, 100, 0, 0, -200, 0), 0);
    _fsetanimtime(root, 10, 0);
    EXPECT_EQ(_flinepick(7, 1, 100, 0, 0, -200, 0), body);
    EXPECT_NEAR(_fpickedz(), 1.9f, 1e-4f);
    _fpositionentity(root, 0, 100, 0, 0);
    EXPECT_EQ(_flinepick(7, 101, 100, 0, 0, -200, 0), body);
}

class SkinnedMeshGl : public EntitiesGl {
protected:
    uint64_t frameHash() {
        uint64_t hash = 1469598103934665603ull;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) hash = (hash ^ pixel(x, y)) * 1099511628211ull;
        return hash;
    }
};

TEST_F(SkinnedMeshGl, APickBetweenFramesLeavesTheDrawnSkinCurrent) {
    _fpositionentity(camera(), 2, 1, -4, 0);
    _fambientlight(255, 255, 255);
    int32_t root = _floadanimmesh(S(kTwoBones), 0);
    int32_t body = _ffindchild(root, S("Body"));
    _fentitypickmode(body, 2, 1);
    _frenderworld(1);
    uint64_t bindPose = frameHash();
    // The pick skins the new pose without a display; the next frame must still upload it.
    _fsetanimtime(root, 10, 0);
    EXPECT_EQ(_flinepick(7, 1, 100, 0, 0, -200, 0), body);
    _frenderworld(1);
    uint64_t picked = frameHash();
    _ffreeentity(root);
    root = _floadanimmesh(S(kTwoBones), 0);
    _fsetanimtime(root, 10, 0);
    _frenderworld(1);
    EXPECT_EQ(picked, frameHash());
    EXPECT_NE(picked, bindPose);
}

TEST_F(SkinnedMeshGl, RenderWorldDrawsTheSkinnedVerticesInWorldSpace) {
    int32_t cam = camera();
    _fpositionentity(cam, 2, 1, -4, 0);
    int32_t root = _floadanimmesh(S(kTwoBones), 0);
    ASSERT_NE(root, 0);
    Mesh& body = liveMesh(_ffindchild(root, S("Body")));
    _fsetanimtime(root, 10, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 2);
    ASSERT_NE(body.skin()->driverMesh(0), nullptr);
    expectNear(body.skin()->worldBox().min, {0, 0, -6});
    expectNear(body.skin()->worldBox().max, {10, 2, 6});
    // Moved out of the view by its bones alone: culled by the skinned box.
    _fpositionentity(_ffindchild(root, S("BoneA")), 0, 0, -100, 0);
    _fpositionentity(_ffindchild(root, S("BoneB")), 0, 0, -100, 0);
    _fpositionentity(_ffindchild(root, S("Body")), 0, 0, -100, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 0);
    (void)cam;
}

// Three meshes (torso, head, legs) over one skeleton, with a jumping animation.
constexpr const char* kEpileptic = "/usr/share/assimp/models/X/BCN_Epileptic.X";

TEST_F(World3D, SkinnedModelMadeByOthersLoadsWithItsCountsAndMoves) {
    int32_t root = _floadanimmesh(S(kEpileptic), 0);
    ASSERT_NE(root, 0);
    // Vertices and bones as the file's Mesh and XSkinMeshHeader records give them.
    struct Part {
        const char* frame;
        int32_t vertices;
        size_t bones;
    } parts[] = {{"Torso", 1170, 24}, {"Head", 1196, 20}, {"Legs", 648, 10}};
    ASSERT_GT(_fanimlength(root), 0);
    for (const Part& part : parts) {
        SCOPED_TRACE(part.frame);
        Mesh& mesh = liveMesh(_ffindchild(root, S(part.frame)));
        ASSERT_NE(mesh.skin(), nullptr);
        EXPECT_EQ(mesh.skin()->bones().size(), part.bones + 1);
        for (const EntityRef& bone : mesh.skin()->bones()) EXPECT_NE(bone.get(), nullptr);
        int32_t vertices = 0;
        for (const MeshSurface* s : mesh.geometry().surfaces()) vertices += s->vertexCount();
        EXPECT_EQ(vertices, part.vertices);
    }
    int32_t torso = _ffindchild(root, S("Torso"));
    std::vector<DriverVertex> start = skinned(torso);
    _fsetanimtime(root, float(_fanimlength(root)) / 2, 0);
    std::vector<DriverVertex> middle = skinned(torso);
    ASSERT_EQ(start.size(), middle.size());
    float moved = 0;
    for (size_t i = 0; i < start.size(); ++i) moved = std::max(moved, math3d::length(middle[i].position - start[i].position));
    EXPECT_GT(moved, 0.05f);
}

}  // namespace
}  // namespace tarsk::test
