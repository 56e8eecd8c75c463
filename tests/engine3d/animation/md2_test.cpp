// MD2 models through the commands: a small model written here (3 file vertices moving
// with the frame, 4 texture coordinates, 2 triangles, 6 frames) read into exact vertices;
// interpolated poses at exact times in the three modes, their turning points and steps
// of many lengths; a transition at its midpoint; copies; picks meeting the pose as
// shown; damaged files loading as 0; and the models drawn through RenderWorld.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "runtime/engine3d/entities/md2.h"
#include "runtime/engine3d/world/update_world.h"
#include "runtime/engine3d/world/world.h"
#include "tests/engine3d/engine3d_fixture.h"
#include "tests/engine3d/entities/entities_fixture.h"

namespace tarsk::test {
namespace {

using math3d::Vec3;

constexpr int32_t kFrames = 6;
// Normal indices by frame: file (0, 0, 1), (0, 1, 0), (1, 0, 0), which the axis turn
// makes (0, 1, 0), (1, 0, 0), (0, 0, 1).
constexpr uint8_t kNormals[3] = {5, 32, 52};
const Vec3 kTurnedNormals[3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};

// File vertex i of frame k has bytes (x_i, k, z_i) with x = (0, 4, 0) and z = (0, 0, 4);
// scale (1, 2, 0.5) and translation (10k, −1, 3) place it at file (x_i + 10k, 2k − 1,
// z_i ÷ 2 + 3), which is engine (2k − 1, z_i ÷ 2 + 3, x_i + 10k).
Vec3 expectedVertex(int32_t fileVertex, float frame) {
    const float x[3] = {0, 4, 0}, z[3] = {0, 0, 4};
    return {2 * frame - 1, z[fileVertex] / 2 + 3, x[fileVertex] + 10 * frame};
}

struct Md2Writer {
    std::vector<uint8_t> bytes;
    void i32(int32_t v) { append(&v, 4); }
    void i16(int16_t v) { append(&v, 2); }
    void f32(float v) { append(&v, 4); }
    void append(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void put(size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }
};

// Header fields by byte offset.
enum : size_t { kVersionAt = 4, kVerticesAt = 24, kTrianglesAt = 32, kFramesAt = 40, kFramesOffsetAt = 56 };

std::vector<uint8_t> smallModel() {
    Md2Writer w;
    w.append("IDP2", 4);
    const int32_t vertices = 3, coords = 4, triangles = 2, frameBytes = 40 + 4 * vertices;
    const int32_t coordsAt = 68, trianglesAt = coordsAt + 4 * coords, framesAt = trianglesAt + 12 * triangles;
    for (int32_t v : {8, 64, 32, frameBytes, 0, vertices, coords, triangles, 0, kFrames, 68, coordsAt, trianglesAt,
                      framesAt, framesAt + kFrames * frameBytes, framesAt + kFrames * frameBytes})
        w.i32(v);
    for (int16_t st : {0, 0, 64, 0, 32, 32, 16, 8}) w.i16(st);
    // (vertices, texture coordinates): pairs (0,0) (1,1) (2,2), then (0,0) (2,3) (1,1).
    for (int16_t v : {0, 1, 2, 0, 1, 2, 0, 2, 1, 0, 3, 1}) w.i16(v);
    for (int32_t k = 0; k < kFrames; ++k) {
        for (float f : {1.0f, 2.0f, 0.5f, 10.0f * float(k), -1.0f, 3.0f}) w.f32(f);
        w.append("frame\0\0\0\0\0\0\0\0\0\0\0", 16);
        const uint8_t x[3] = {0, 4, 0}, z[3] = {0, 0, 4};
        for (int i = 0; i < 3; ++i) {
            uint8_t record[4] = {x[i], uint8_t(k), z[i], kNormals[k % 3]};
            w.append(record, 4);
        }
    }
    return w.bytes;
}

class Md2Commands : public World3D {
protected:
    void SetUp() override {
        World3D::SetUp();
        folder_ = std::filesystem::temp_directory_path() / ("tarsk_md2_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        World3D::TearDown();
        std::filesystem::remove_all(folder_);
    }
    std::string write(const std::vector<uint8_t>& bytes, const std::string& name = "model.md2") {
        std::string file = (folder_ / name).string();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }
    int32_t load(const std::vector<uint8_t>& bytes) { return _floadmd2(S(write(bytes)), 0); }
    static MD2& model(int32_t handle) { return *liveEntity(handle)->asModel()->asMD2(); }
    static void update(float elapsed) { updateWorld(*currentWorld(), elapsed); }
    // Model vertices 0, 1, 3 are file vertices 0, 1, 2 (vertex 2 is file vertex 2 too,
    // with another texture coordinate): every vertex of the pose at frame time t.
    static void expectPoseAt(int32_t handle, float t) {
        const std::vector<DriverVertex>& pose = model(handle).pose();
        const int32_t sources[4] = {0, 1, 2, 2};
        for (int i = 0; i < 4; ++i) expectNear(pose[size_t(i)].position, expectedVertex(sources[i], t), 0);
    }
    std::filesystem::path folder_;
};

TEST_F(Md2Commands, ReadsVerticesCoordinatesTrianglesAndBox) {
    int32_t m = load(smallModel());
    ASSERT_NE(m, 0);
    EXPECT_EQ(text(_fentityclass(m)), "MD2");
    EXPECT_EQ(_fmd2animlength(m), kFrames);
    EXPECT_EQ(_fmd2animating(m), 0);
    const MD2Data& d = model(m).data();
    EXPECT_EQ(d.sources, (std::vector<uint16_t>{0, 1, 2, 2}));
    EXPECT_EQ(d.triangles, (std::vector<uint16_t>{0, 2, 1, 0, 1, 3}));  // (a, c, b)
    const std::array<float, 2> coords[4] = {{0, 0}, {1, 0}, {0.5f, 1}, {0.25f, 0.25f}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.coords[size_t(i)], coords[i]) << i;
    expectNear(d.boxMin, {-1, 3, 0}, 0);
    expectNear(d.boxMax, {9, 5, 54}, 0);
    expectPoseAt(m, 0);  // frame 0 before any playback
    EXPECT_EQ(model(m).pose()[0].normal.y, 1);
}

TEST_F(Md2Commands, InterpolatesPositionsAndNormalsAtExactTimes) {
    int32_t m = load(smallModel());
    _fanimatemd2(m, 1, 1, 0, 5, 0);
    EXPECT_EQ(_fmd2animating(m), 1);
    update(2.25f);
    EXPECT_EQ(_fmd2animtime(m), 2.25f);
    expectPoseAt(m, 2.25f);
    // Frame 2's normal (0, 0, 1) a quarter of the way to frame 3's (0, 1, 0), not renormalized.
    expectNear(model(m).pose()[0].normal, {0, 0.25f, 0.75f}, 0);
    update(0.75f);
    expectPoseAt(m, 3);
    expectNear(model(m).pose()[0].normal, kTurnedNormals[0], 0);
}

TEST_F(Md2Commands, ModesWrapTurnAndStop) {
    struct Case {
        const char* what;
        int32_t mode;
        float speed;
        int32_t first, last;
        std::vector<float> steps;
        float time, speedAfter;
        int32_t frameA, frameB, animating;
    } cases[] = {
        // Loop 0..5 shows frames 0 to 4 and blends frame 4 into frame 0.
        {"loop into the first frame", 1, 1, 0, 5, {4.5f}, 4.5f, 1, 4, 0, 1},
        {"loop wraps by one length", 1, 1, 0, 5, {4.5f, 1}, 0.5f, 1, 0, 1, 1},
        {"loop backwards", 1, -1, 0, 5, {1.5f}, 3.5f, -1, 3, 4, 1},
        {"loop over many lengths", 1, 1, 0, 5, {1000.25f}, 0.25f, 1, 0, 1, 1},
        // Ping-pong turns at the last frame, showing it whole, and at the first.
        {"ping-pong reaches the last frame", 2, 1, 0, 5, {5}, 5, -1, 5, 5, 1},
        {"ping-pong turns back", 2, 1, 0, 5, {4, 2}, 4, -1, 4, 5, 1},
        {"ping-pong turns at the first", 2, 1, 0, 5, {4, 2, 5}, 1, 1, 1, 2, 1},
        {"ping-pong over many lengths", 2, 1, 0, 5, {23}, 3, 1, 3, 4, 1},
        {"ping-pong folds backwards", 2, 1, 0, 5, {27}, 3, -1, 3, 4, 1},
        // One-shot ends on the last frame and stops; backwards it starts at the last.
        {"one-shot ends on the last frame", 3, 1, 1, 4, {2, 10}, 4, 1, 4, 5, 0},
        {"one-shot backwards", 3, -1, 1, 4, {0.5f, 10}, 1, -1, 1, 2, 0},
        // First above last: swapped; last clamped to the frames.
        {"first 5 and last 1 play frames 1 to 5", 3, 1, 5, 1, {10}, 5, 1, 5, 5, 0},
        {"last 9999 is the last frame", 3, 1, 0, 9999, {10}, 5, 1, 5, 5, 0},
        // Speed 0 or one frame: the frame shown, nothing playing.
        {"speed 0 shows the first frame", 1, 0, 2, 4, {1}, 2, 0, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t m = load(smallModel());
        _fanimatemd2(m, c.mode, c.speed, c.first, c.last, 0);
        for (float e : c.steps) update(e);
        const MD2Playback& p = model(m).playback();
        EXPECT_EQ(p.time, c.time);
        EXPECT_EQ(p.speed, c.speedAfter);
        EXPECT_EQ(p.frameA, c.frameA);
        EXPECT_EQ(p.frameB, c.frameB);
        EXPECT_EQ(_fmd2animating(m), c.animating);
        if (c.frameB != 0) expectPoseAt(m, c.time);  // frame b follows a: the plain blend
        _ffreeentity(m);
    }
}

TEST_F(Md2Commands, LoopBlendsTheLastShownFrameIntoTheFirst) {
    int32_t m = load(smallModel());
    _fanimatemd2(m, 1, 1, 0, 5, 0);
    update(4.5f);
    const std::vector<DriverVertex>& pose = model(m).pose();
    Vec3 four = expectedVertex(1, 4), zero = expectedVertex(1, 0);
    expectNear(pose[1].position, four + (zero - four) * 0.5f, 0);
}

TEST_F(Md2Commands, TransitionBlendsFromTheShownPoseToTheNewFrame) {
    int32_t m = load(smallModel());
    _fanimatemd2(m, 1, 1, 0, 5, 0);
    update(2.25f);
    _fanimatemd2(m, 1, 1, 3, 5, 4);  // four updates, whatever their elapsed time
    EXPECT_EQ(_fmd2animtime(m), 3);
    update(100);
    update(100);
    EXPECT_EQ(_fmd2animating(m), 1);
    EXPECT_EQ(_fmd2animtime(m), 3);  // the time waits for the transition
    const std::vector<DriverVertex>& pose = model(m).pose();
    for (int32_t i : {0, 1, 3}) {
        Vec3 from = expectedVertex(i == 3 ? 2 : i, 2.25f), to = expectedVertex(i == 3 ? 2 : i, 3);
        expectNear(pose[size_t(i)].position, from + (to - from) * 0.5f, 0);
    }
    update(100);
    update(0.5f);  // the transition ends and this step plays on
    EXPECT_EQ(_fmd2animtime(m), 3.5f);
    expectPoseAt(m, 3.5f);
    // A transition to a still frame ends playing nothing.
    _fanimatemd2(m, 0, 1, 1, 5, 2);
    update(1);
    EXPECT_EQ(_fmd2animating(m), 1);
    update(1);
    EXPECT_EQ(_fmd2animating(m), 0);
    expectPoseAt(m, 1);
}

TEST_F(Md2Commands, CopiesShareTheModelAndPlayApart) {
    int32_t m = load(smallModel());
    _fanimatemd2(m, 1, 1, 0, 5, 0);
    update(1);
    int32_t copy = _fcopyentity(m, 0);
    EXPECT_EQ(text(_fentityclass(copy)), "MD2");
    EXPECT_EQ(&model(copy).data(), &model(m).data());
    EXPECT_EQ(_fmd2animtime(copy), 1);
    _fanimatemd2(copy, 3, 1, 4, 5, 0);
    update(0.5f);
    expectPoseAt(m, 1.5f);
    expectPoseAt(copy, 4.5f);
    _ffreeentity(m);
    update(1);
    expectPoseAt(copy, 5);
}

TEST_F(Md2Commands, PicksMeetThePoseAsShown) {
    int32_t m = load(smallModel());
    _fentitypickmode(m, 2, 1);
    // Frame 0 lies in the plane x = −1; frame 2 in x = 3. The line runs along −x.
    EXPECT_EQ(_flinepick(10, 3.5f, 0.5f, -20, 0, 0, 0), m);
    EXPECT_NEAR(_fpickedx(), -1, 1e-4f);
    _fanimatemd2(m, 3, 1, 0, 2, 0);
    update(5);
    EXPECT_EQ(_flinepick(10, 3.5f, 20.5f, -20, 0, 0, 0), m);
    EXPECT_NEAR(_fpickedx(), 3, 1e-4f);
    EXPECT_EQ(_flinepick(10, 3.5f, 0.5f, -20, 0, 0, 0), 0);  // frame 0's place is empty now
}

TEST_F(Md2Commands, DamagedFilesLoadAsNothing) {
    const std::vector<uint8_t> good = smallModel();
    EXPECT_EQ(_floadmd2(S((folder_ / "missing.md2").string()), 0), 0);
    // Every cut: the frames end the file.
    for (size_t cut = 0; cut < good.size(); cut += 7) EXPECT_EQ(load({good.begin(), good.begin() + cut}), 0) << cut;
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    } cases[] = {
        {"ident", 0, 0x32504449 + 1},       {"version 7", kVersionAt, 7},
        {"no frames", kFramesAt, 0},        {"negative frames", kFramesAt, -1},
        {"frames past the end", kFramesAt, kFrames + 1},
        {"two billion frames", kFramesAt, 0x7FFFFFFF},
        {"negative vertices", kVerticesAt, -3},
        {"vertices past the end", kVerticesAt, 0x40000000},
        {"triangles past the end", kTrianglesAt, 0x7FFFFFFF},
        {"frames offset past the end", kFramesOffsetAt, 0x7FFFFFF0},
        {"negative frames offset", kFramesOffsetAt, -40},
    };
    for (const Case& c : cases) {
        Md2Writer w{good};
        w.put(c.at, c.value);
        EXPECT_EQ(load(w.bytes), 0) << c.what;
    }
    // A non-finite frame scale refuses the file; a triangle naming a missing vertex is dropped.
    Md2Writer nan{good};
    float notANumber = std::nanf("");
    std::memcpy(&nan.bytes[68 + 16 + 24 + 52], &notANumber, 4);  // frame 1's scale x
    EXPECT_EQ(load(nan.bytes), 0);
    Md2Writer dropped{good};
    dropped.bytes[68 + 16 + 12 + 2] = 9;  // the second triangle's second vertex
    int32_t m = load(dropped.bytes);
    ASSERT_NE(m, 0);
    EXPECT_EQ(model(m).data().triangleCount(), 1);
}

TEST_F(Md2Commands, KindChecks) {
    int32_t pivot = _fcreatepivot(0);
    int32_t cube = _fcreatecube(0);
    EXPECT_EQ(errorOf([&] { _fmd2animtime(pivot); }), "Entity is not a model");
    EXPECT_EQ(errorOf([&] { _fanimatemd2(cube, 1, 1, 0, 9999, 0); }), "Entity is not an MD2 Model");
    EXPECT_EQ(errorOf([&] { _floadmd2(S("x.md2"), 12345); }), "Parent entity does not exist");
}

// Drawn: added in full bright red (so both copies wait in the transparent queue), seen
// from the side: the camera looks along +x at frame 0's plane x = −1 (the two triangles
// face both ways). A copy moved by (−4, 0, −28) shows frame 2 in the same plane, further
// along z.
using Md2Drawing = EntitiesGl;

TEST_F(Md2Drawing, EachCopyDrawsItsOwnFrame) {
    int32_t cam = camera();
    _fpositionentity(cam, -10, 3.5f, -2, 0);
    _frotateentity(cam, 0, -90, 0, 0);
    const std::vector<uint8_t> bytes = smallModel();
    std::ofstream(folder_ / "m.md2", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    int32_t m = _floadmd2(S((folder_ / "m.md2").string()), 0);
    ASSERT_NE(m, 0);
    _fentitycolor(m, 255, 0, 0);
    _fentityfx(m, 1);
    _fentityblend(m, 3);
    auto spot = [&](float z) {
        _fcameraproject(cam, -1, 3.5f, z);
        return pixel(int(_fprojectedx()), int(_fprojectedy()));
    };
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 2);
    EXPECT_EQ(spot(1), 0xFF0000u);
    EXPECT_EQ(spot(-7), 0u);
    int32_t copy = _fcopyentity(m, 0);
    _fpositionentity(copy, -4, 0, -28, 0);
    _fanimatemd2(copy, 3, 1, 0, 2, 0);
    updateWorld(world(), 5);
    _frenderworld(1);
    EXPECT_EQ(spot(1), 0xFF0000u);   // the original's frame 0
    EXPECT_EQ(spot(-7), 0xFF0000u);  // the copy's frame 2
    // The original playing on leaves its place; the copy stays.
    _fanimatemd2(m, 3, 1, 0, 1, 0);
    updateWorld(world(), 5);
    _frenderworld(1);
    EXPECT_EQ(spot(1), 0u);
    EXPECT_EQ(spot(-7), 0xFF0000u);
}

}  // namespace
}  // namespace tarsk::test
