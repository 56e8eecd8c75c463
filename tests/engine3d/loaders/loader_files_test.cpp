// The model loaders on small files written here: surfaces per brush in brush order,
// vertices duplicated across brushes, fans, mirroring by the loader matrix, the .3ds
// axis swap, texture coordinates and rotation tracks, .t3d bone weights and unknown
// chunks, collapse placement, animation keys, and what loads as 0.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>

#include "runtime/engine3d/animation/skin.h"
#include "runtime/engine3d/mesh/mesh_handles.h"
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/host/arena.h"
#include "tests/engine3d/engine3d_fixture.h"
#include "tests/engine3d/loaders/model_writers.h"

namespace tarsk::test {
namespace {

using math3d::Vec3;

class LoaderFiles : public World3D {
protected:
    void SetUp() override {
        World3D::SetUp();
        folder_ = std::filesystem::temp_directory_path() / ("tarsk_loaders_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        World3D::TearDown();
        std::filesystem::remove_all(folder_);
    }
    template <class Data>
    std::string file(const std::string& name, const Data& data) {
        std::string path = (folder_ / name).string();
        writeFile(path, data);
        return path;
    }
    static const std::vector<MeshSurface*>& surfaces(int32_t mesh) { return liveMesh(mesh).geometry().surfaces(); }
    static Vec3 corner(int32_t mesh, int32_t surface, int32_t triangle, int corner) {
        const MeshSurface* s = surfaces(mesh)[size_t(surface)];
        return s->vertices()[s->triangles()[size_t(triangle)].v[corner]].position;
    }

    std::filesystem::path folder_;
};

// A quad, a pentagon and a triangle; faces 0 and 2 use material 1 (red), face 1 material 0 (blue).
const char* const kFanX = R"(xof 0302txt 0032
template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; }
Mesh fan {
 6;
 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;0;0;, 2;1;0;;
 3;
 4;0,1,2,3;,
 5;1,4,5,2,0;,
 3;0,2,3;;
 MeshMaterialList {
  2; 3; 1,0,1;;
  Material { 0.0;0.0;1.0;0.0;; 5.0; 0;0;0;; 0;0;0;; }
  Material { 1.0;0.0;0.0;0.5;; 5.0; 0;0;0;; 0;0;0;; }
 }
}
)";

TEST_F(LoaderFiles, XFacesSplitAsFansIntoOneSurfacePerMaterialInBrushOrder) {
    int32_t mesh = _floadmesh(S(file("fan.x", kFanX)), 0);
    ASSERT_NE(mesh, 0);
    ASSERT_EQ(surfaces(mesh).size(), 2u);
    // Brush order compares red first: blue (red 0) before red.
    const MeshSurface* blue = surfaces(mesh)[0];
    const MeshSurface* red = surfaces(mesh)[1];
    EXPECT_EQ(blue->brush().blue(), 1.0f);
    EXPECT_EQ(blue->brush().alpha(), 1.0f);  // faceColor alpha 0 leaves the brush opaque
    EXPECT_EQ(red->brush().red(), 1.0f);
    EXPECT_EQ(red->brush().alpha(), 0.5f);
    EXPECT_EQ(blue->triangleCount(), 3);  // the pentagon's fan
    EXPECT_EQ(red->triangleCount(), 3);   // the quad's two and the triangle
    // Vertices 0 and 1 serve both materials: each surface has its own copy, shared within it.
    EXPECT_EQ(red->vertexCount(), 4);
    EXPECT_EQ(blue->vertexCount(), 5);
    expectNear(corner(mesh, 0, 1, 1), {2, 1, 0});  // fan (v0, v2, v3) of 1,4,5,2,0
    expectNear(corner(mesh, 1, 0, 2), {1, 1, 0});
}

TEST_F(LoaderFiles, LoaderMatrixMirrorsXModelsOnlyUnderItsExactExtension) {
    std::string fan = file("fan.x", kFanX);
    _floadermatrix(S("X"), -1, 0, 0, 0, 1, 0, 0, 0, 1);
    int32_t plain = _floadmesh(S(fan), 0);
    expectNear(corner(plain, 1, 0, 1), {1, 0, 0});
    _floadermatrix(S("x"), -1, 0, 0, 0, 1, 0, 0, 0, 1);
    int32_t mirrored = _floadmesh(S(fan), 0);
    // (v0, v1, v2) becomes (v0, v2, v1), each point mirrored in x.
    expectNear(corner(mirrored, 1, 0, 1), {-1, 1, 0});
    expectNear(corner(mirrored, 1, 0, 2), {-1, 0, 0});
}

const char* const kFramesX = R"(xof 0303txt 0032
Frame top {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1;; }
 Mesh { 3; 0;0;0;, 1;0;0;, 0;0;1;; 1; 3;0,1,2;;
  MeshNormals { 2; 0;1;0;, 0;1;0;; 1; 3;0,1,1;; }
 }
 Frame inner {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }
  Mesh { 3; 0;0;0;, 1;0;0;, 0;0;1;; 1; 3;0,1,2;;
   MeshNormals { 3; 0;2;0;, 0;2;0;, 0;2;0;; 1; 3;0,1,2;; }
  }
 }
}
AnimationSet walk {
 Animation { { top }
  AnimationKey { 1; 2; 0;3;-1,2,1;;, 40;3;1,1,1;;; }
  AnimationKey { 2; 2; 0;3;0,5,0;;, 25;3;0,7,0;;; }
  AnimationKey { 7; 1; 90;3;0,0,0;;; }
 }
 Animation { { nowhere } AnimationKey { 2; 1; 120;3;0,0,0;;; } }
}
)";

TEST_F(LoaderFiles, LoadMeshCollapsesFramesIntoWorldSpaceAndDropsTheAnimation) {
    int32_t mesh = _floadmesh(S(file("frames.x", kFramesX)), 0);
    ASSERT_NE(mesh, 0);
    EXPECT_EQ(_fcountchildren(mesh), 0);
    ASSERT_EQ(surfaces(mesh).size(), 1u);
    const MeshSurface* s = surfaces(mesh)[0];
    ASSERT_EQ(s->vertexCount(), 6);
    // Children first: the inner frame's vertices (10, 5, 0) come before top's (0, 5, 0).
    expectNear(s->vertices()[0].position, {10, 5, 0});
    expectNear(s->vertices()[3].position, {0, 5, 0});
    expectNear(s->vertices()[0].normal, {0, 1, 0});  // given normals, normalized
    // Top's normal count differs from its vertex count: computed instead, facing -y or +y.
    EXPECT_NEAR(std::fabs(s->vertices()[3].normal.y), 1.0f, kTolerance);
    EXPECT_EQ(liveMesh(mesh).asObject()->animation, nullptr);
}

TEST_F(LoaderFiles, LoadAnimMeshKeepsNamesHierarchyAndKeysPosedAtTimeZero) {
    int32_t root = _floadanimmesh(S(file("frames.x", kFramesX)), 0);
    ASSERT_NE(root, 0);
    int32_t top = _ffindchild(root, S("top"));
    ASSERT_NE(top, 0);
    EXPECT_NE(_ffindchild(top, S("inner")), 0);
    std::shared_ptr<AnimationController> animation = liveObject(root)->animation;
    ASSERT_NE(animation, nullptr);
    // The largest key time of every key read, also of keys of unknown type; keys
    // without a target are not read.
    EXPECT_EQ(animation->sequenceLengths, std::vector<int32_t>{90});
    ASSERT_EQ(animation->objects.size(), 3u);
    const AnimationKeys& keys = animation->keys[0][1];
    ASSERT_EQ(keys.scales.size(), 2u);
    expectNear(keys.scales.at(0), {1, 2, 1});  // absolute values
    expectNear(position(top, 0), {0, 5, 0});
    expectNear(position(_ffindchild(top, S("inner")), 1), {10, 5, 0});
    expectNear(liveEntity(top)->localScale(), {1, 2, 1});
}

// A .3ds file: one object of three vertices and one face, with texture coordinates, a
// material group, an unknown chunk, and a keyframer node with a rotation track.
std::vector<uint8_t> threeDs(bool withTrack) {
    ChunkWriter w;
    w.begin3ds(0x4D4D);
    w.begin3ds(0x3D3D);
    w.begin3ds(0xAFFF);
    w.begin3ds(0xA000), w.str("green"), w.end();
    w.begin3ds(0xA020), w.begin3ds(0x0011), w.bytes.insert(w.bytes.end(), {0, 255, 0}), w.end(), w.end();
    w.end();
    w.begin3ds(0x4000);
    w.str("thing");
    w.begin3ds(0x4100);
    w.begin3ds(0x4110), w.u16(3), w.floats({1, 2, 3, 4, 2, 3, 1, 2, 6}), w.end();
    w.begin3ds(0x7777), w.u32(0xDEADBEEF), w.end();  // unknown: skipped whole
    w.begin3ds(0x4120), w.u16(1), w.u16(0), w.u16(1), w.u16(2), w.u16(0);
    w.begin3ds(0x4130), w.str("green"), w.u16(1), w.u16(0), w.end();
    w.end();
    w.begin3ds(0x4140), w.u16(3), w.floats({0, 0.25f, 1, 0.25f, 0, 1}), w.end();
    w.end();
    w.end();
    w.end();
    if (withTrack) {
        w.begin3ds(0xB000);
        w.begin3ds(0xB00A), w.u16(5), w.str(""), w.u32(100), w.end();
        w.begin3ds(0xB002);
        w.begin3ds(0xB010), w.str("thing"), w.u16(0), w.u16(0), w.u16(0xFFFF), w.end();
        w.begin3ds(0xB021), w.u16(0), w.u32(0), w.u32(0), w.u16(3), w.u16(0);
        for (uint32_t frame : {0u, 10u, 20u}) w.u32(frame), w.u16(0), w.floats({1.5707964f, 0, 0, 1});
        w.end();
        w.end();
        w.end();
    }
    w.end();
    return w.bytes;
}

TEST_F(LoaderFiles, ThreeDsSwapsYAndZReversesFacesAndFlipsV) {
    int32_t mesh = _floadmesh(S(file("thing.3ds", threeDs(false))), 0);
    ASSERT_NE(mesh, 0);
    ASSERT_EQ(surfaces(mesh).size(), 1u);
    const MeshSurface* s = surfaces(mesh)[0];
    EXPECT_NEAR(s->brush().green(), 1.0f, kTolerance);
    EXPECT_NEAR(s->brush().red(), 0.0f, kTolerance);
    expectNear(corner(mesh, 0, 0, 0), {1, 3, 2});
    expectNear(corner(mesh, 0, 0, 1), {1, 6, 2});  // (a, b, c) stored as (a, c, b)
    expectNear(corner(mesh, 0, 0, 2), {4, 3, 2});
    EXPECT_FLOAT_EQ(s->vertices()[0].coords[0][1], 0.75f);
    EXPECT_FLOAT_EQ(s->vertices()[0].coords[1][1], 0.75f);
}

TEST_F(LoaderFiles, ThreeDsRotationTrackAccumulatesItsKeys) {
    int32_t root = _floadanimmesh(S(file("thing.3ds", threeDs(true))), 0);
    ASSERT_NE(root, 0);
    std::shared_ptr<AnimationController> animation = liveObject(root)->animation;
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->sequenceLengths, std::vector<int32_t>{100});
    const AnimationKeys& keys = animation->keys[0][1];
    ASSERT_EQ(keys.rotations.size(), 3u);
    // 90° about file z (engine y), mirrored: the angles accumulate to 90, 180, 270.
    const float angles[] = {90, 180, 270};
    int i = 0;
    for (const auto& [frame, q] : keys.rotations) {
        EXPECT_EQ(frame, i * 10);
        EXPECT_NEAR(2 * std::acos(std::fabs(q.w)) * 57.29578f, angles[i] <= 180 ? angles[i] : 360 - angles[i], 0.01f);
        EXPECT_NEAR(std::fabs(q.y), std::sin(angles[i] * 0.00872665f), 0.0001f);
        ++i;
    }
}

// A .t3d file: brushes red 0.8 and red 0.2, one mesh whose triangles use both, five
// bones each weighting vertex 0, an unknown chunk, and an ANIM length.
std::vector<uint8_t> t3d(int32_t version = 1) {
    ChunkWriter w;
    w.beginT3d("TT3D");
    w.i32(version);
    w.beginT3d("BRUS");
    w.i32(1);
    w.str("warm"), w.floats({0.8f, 0, 0, 1, 0}), w.ints({0, 0, -1});
    w.str("cold"), w.floats({0.2f, 0, 0, 1, 0}), w.ints({0, 0, -1});
    w.end();
    w.beginT3d("NODE");
    w.str("body"), w.floats({0, 0, 0, 1, 1, 1, 1, 0, 0, 0});
    w.beginT3d("MESH");
    w.i32(-1);
    w.beginT3d("VRTS"), w.ints({0, 1, 2});
    for (int v = 0; v < 4; ++v) w.floats({float(v), float(v * v), 0, 0.5f, 0.5f});
    w.end();
    w.beginT3d("TRIS"), w.ints({0, 0, 1, 2}), w.end();
    w.beginT3d("TRIS"), w.ints({1, 0, 2, 3, 0, 9, 1}), w.end();  // 9: no such vertex
    w.end();
    w.beginT3d("WHAT"), w.ints({1, 2, 3}), w.end();
    for (int bone = 0; bone < 5; ++bone) {
        w.beginT3d("NODE");
        w.str("bone" + std::to_string(bone)), w.floats({0, 0, 0, 1, 1, 1, 1, 0, 0, 0});
        w.beginT3d("BONE"), w.i32(0), w.f32(0.1f * float(bone + 1)), w.end();
        w.end();
    }
    w.beginT3d("ANIM"), w.ints({0, 30}), w.f32(25), w.end();
    w.end();
    w.end();
    return w.bytes;
}

TEST_F(LoaderFiles, T3dSurfacesFollowBrushOrderWithVerticesCopiedPerBrush) {
    int32_t mesh = _floadmesh(S(file("body.t3d", t3d())), 0);
    ASSERT_NE(mesh, 0);
    ASSERT_EQ(surfaces(mesh).size(), 2u);
    EXPECT_NEAR(surfaces(mesh)[0]->brush().red(), 0.2f, kTolerance);  // "cold", second in the file
    EXPECT_EQ(surfaces(mesh)[0]->triangleCount(), 1);                 // the one naming vertex 9 is dropped
    EXPECT_EQ(surfaces(mesh)[0]->vertexCount(), 3);
    EXPECT_EQ(surfaces(mesh)[1]->vertexCount(), 3);
    expectNear(corner(mesh, 0, 0, 2), {3, 9, 0});
}

TEST_F(LoaderFiles, T3dVertexKeepsItsFourLargestBoneWeightsNormalized) {
    int32_t root = _floadanimmesh(S(file("body.t3d", t3d())), 0);
    ASSERT_NE(root, 0);
    std::shared_ptr<AnimationController> animation = liveObject(root)->animation;
    ASSERT_NE(animation, nullptr);
    ASSERT_NE(liveMesh(root).skin(), nullptr);
    EXPECT_EQ(liveMesh(root).skin()->bones().size(), 6u);
    EXPECT_EQ(animation->objects.size(), 6u);  // the mesh, then its five bones
    EXPECT_EQ(animation->sequenceLengths, std::vector<int32_t>{30});
    const Vertex* v0 = nullptr;
    for (const MeshSurface* s : surfaces(root))
        for (const Vertex& v : s->vertices())
            if (v.position.x == 0 && v.position.y == 0) v0 = &v;
    ASSERT_NE(v0, nullptr);
    const uint8_t bones[] = {5, 4, 3, 2};
    const float weights[] = {0.5f / 1.4f, 0.4f / 1.4f, 0.3f / 1.4f, 0.2f / 1.4f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v0->bones[i], bones[i]);
        EXPECT_NEAR(v0->weights[i], weights[i], kTolerance);
    }
}

TEST_F(LoaderFiles, T3dSkinBindsToTheBonesAsLoadedAndFollowsThemByWeight) {
    int32_t root = _floadanimmesh(S(file("body.t3d", t3d())), 0);
    ASSERT_NE(root, 0);
    Mesh& mesh = liveMesh(root);
    // bone4, weight 0.5 of 1.4 on vertex (0, 0, 0), moved 1.4 along x from where it was bound.
    _fpositionentity(handleOf(mesh.skin()->bones()[5].get()), 1.4f, 0, 0, 0);
    mesh.skin()->prepare(mesh, nullptr, false);
    int32_t found = 0;
    for (size_t s = 0; s < surfaces(root).size(); ++s)
        for (size_t i = 0; i < surfaces(root)[s]->vertices().size(); ++i)
            if (surfaces(root)[s]->vertices()[i].position.x == 0 && surfaces(root)[s]->vertices()[i].position.y == 0) {
                expectNear(mesh.skin()->skinnedVertices(s)[i].position, {0.5f, 0, 0});
                ++found;
            }
    EXPECT_GT(found, 0);
}

TEST_F(LoaderFiles, T3dVertexChunksFoundHangingByFuzzingLoadAtOnce) {
    ChunkWriter w;  // two billion empty coordinate sets per vertex: found by fuzzing as a hang
    w.beginT3d("TT3D"), w.i32(1), w.beginT3d("NODE"), w.str("n"), w.floats({0, 0, 0, 1, 1, 1, 1, 0, 0, 0});
    w.beginT3d("MESH"), w.i32(-1), w.beginT3d("VRTS"), w.ints({0, 2000000000, 0});
    w.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}), w.end(), w.beginT3d("TRIS"), w.ints({-1, 0, 1, 2}), w.end();
    w.end(), w.end(), w.end();
    int32_t mesh = _floadmesh(S(file("sets.t3d", w.bytes)), 0);
    ASSERT_NE(mesh, 0);
    EXPECT_EQ(surfaces(mesh)[0]->vertexCount(), 3);
    // A vertex chunk too short for its own header: reads past its end find nothing left.
    std::vector<uint8_t> shortChunk = w.bytes;
    size_t vrts = std::string(shortChunk.begin(), shortChunk.end()).find("VRTS");
    shortChunk[vrts + 4] = 1, shortChunk[vrts + 5] = shortChunk[vrts + 6] = shortChunk[vrts + 7] = 0;
    shortChunk[vrts + 12] = 0, shortChunk[vrts + 13] = 0, shortChunk[vrts + 14] = 0, shortChunk[vrts + 15] = 0x40;
    shortChunk[vrts + 16] = 1;
    EXPECT_NE(_floadmesh(S(file("short.t3d", shortChunk)), 0), 0);
}

// A compressed .x file: the fan model in one block, then blocks of 32 KiB of "0;" each.
std::vector<uint8_t> compressedFan(size_t fillerBlocks) {
    auto block = [](const std::string& plain) {
        std::vector<uint8_t> packed(compressBound(uLong(plain.size())) + 16);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
        z.avail_in = uInt(plain.size());
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        std::vector<uint8_t> out{uint8_t(plain.size()), uint8_t(plain.size() >> 8), uint8_t(packed.size() + 2),
                                 uint8_t((packed.size() + 2) >> 8), 'C', 'K'};
        out.insert(out.end(), packed.begin(), packed.end());
        return out;
    };
    std::string fan = std::string(kFanX).substr(16), filler;
    for (size_t i = 0; i < 16384; ++i) filler += "0;";
    uint32_t total = uint32_t(16 + fan.size() + fillerBlocks * filler.size());
    std::vector<uint8_t> file{'x', 'o', 'f', ' ', '0', '3', '0', '2', 't', 'z', 'i', 'p', '0', '0', '3', '2'};
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(total >> (8 * i)));
    std::vector<uint8_t> first = block(fan), next = block(filler);
    file.insert(file.end(), first.begin(), first.end());
    for (size_t i = 0; i < fillerBlocks; ++i) file.insert(file.end(), next.begin(), next.end());
    return file;
}

TEST_F(LoaderFiles, CompressedXPastTheInflatedSizeOrTokenLimitGivesZero) {
    const struct {
        size_t fillerBlocks;
        bool loads;
    } cases[] = {{0, true}, {4, true}, {520, false}, {2049, false}};  // 520: 8.5 Mi tokens; 2049: past 64 MiB
    for (auto [blocks, loads] : cases) {
        SCOPED_TRACE(blocks);
        int32_t mesh = _floadmesh(S(file("packed.x", compressedFan(blocks))), 0);
        EXPECT_EQ(mesh != 0, loads);
        if (mesh) {
            EXPECT_EQ(surfaces(mesh).size(), 2u);
        }
    }
}

TEST_F(LoaderFiles, WhatCannotBeLoadedGivesZero) {
    std::string newer = file("newer.t3d", t3d(2));
    std::string bones = file("bones.t3d", [] {
        ChunkWriter w;  // the last top-level node is a bone: not a Mesh
        w.beginT3d("TT3D"), w.i32(1), w.beginT3d("NODE"), w.str("b"), w.floats({0, 0, 0, 1, 1, 1, 1, 0, 0, 0});
        w.beginT3d("BONE"), w.end(), w.end(), w.end();
        return w.bytes;
    }());
    const std::string names[] = {
        (folder_ / "nodot").string(), file("model.obj", std::string("v 0 0 0\n")), (folder_ / "missing.x").string(),
        newer, bones, file("wrong.3ds", std::vector<uint8_t>{0x3D, 0x3D, 6, 0, 0, 0}),
        file("empty.x", std::string()), file("broken.x", std::string("xof 0302txt 0032\nMesh { 3; 0;0;0;, "))};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(_floadmesh(S(name), 0), 0);
        EXPECT_EQ(_floadanimmesh(S(name), 0), 0);
    }
    EXPECT_EQ(currentWorld()->entities.size(), 0u);
}

}  // namespace
}  // namespace tarsk::test
