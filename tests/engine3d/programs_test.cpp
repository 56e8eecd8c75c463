// Compiled programs using the entity and collision commands, run by `tarsk run`.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/process.h"

namespace {

TEST(Engine3DPrograms, EntityTreeFromCompiledCodeAndAStaleHandle) {
    auto r = tarsk::test::runProcess({tarsk::test::binaryFolder() + "tarsk", "run", "--debug",
                                      std::string(TARSK_TEST_IMAGES) + "/entity_program.tbm"});
    EXPECT_EQ(r.status, 1);  // the debug monitor's status after a runtime error
    EXPECT_EQ(r.out, "class=Pivot\nfound=1\nx=-2.0\nyaw=90.0\nchildren=1\nfreed\n");
    EXPECT_EQ(r.err, "Runtime error: Entity does not exist\n");
}

TEST(Engine3DPrograms, A3DModeWithoutAGl33ContextNamesTheReason) {
    // Mesa told to offer OpenGL 3.0 at most.
    auto r = tarsk::test::runProcess(
        {tarsk::test::binaryFolder() + "tarsk", "run", "--debug", std::string(TARSK_TEST_PROGRAMS) + "/no_gl33.tb"},
        {"TARSK_CACHE=" TARSK_TEST_CACHE, "MESA_GL_VERSION_OVERRIDE=3.0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to create 3D Scene: no OpenGL 3.3 core context ("), std::string::npos) << r.err;
}

// Height of the level walk_level.tb builds: floor, 20° ramp, plateau, three steps.
float groundAt(float z) {
    if (z < 0) return 0;
    if (z < 10) return 0.364f * z;
    if (z < 14) return 3.64f;
    if (z < 16) return 3.84f;
    return z < 18 ? 4.04f : 4.24f;
}

TEST(Engine3DPrograms, APlayerSphereWalksUpARampAndStairsWithoutLeavingTheLevel) {
    auto r = tarsk::test::runProcess(
        {tarsk::test::binaryFolder() + "tarsk", "run", "--debug", std::string(TARSK_TEST_PROGRAMS) + "/walk_level.tb"},
        {"TARSK_CACHE=" TARSK_TEST_CACHE});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream log(r.out);
    int frame = 0, logged = 0;
    float z = 0, y = 0, lastZ = -8;
    while (log >> frame >> z >> y) {
        ++logged;
        EXPECT_GT(z, lastZ) << frame;  // always making headway
        // Never below the ground under it, nor floating above the highest ground it touches.
        EXPECT_GE(y, groundAt(z - 0.5f) + 0.49f) << frame;
        EXPECT_LE(y, groundAt(z + 0.5f) + 0.54f) << frame;
        lastZ = z;
    }
    EXPECT_EQ(logged, 20);
    EXPECT_NEAR(z, 37.444f, 0.01f);  // at full walking speed on the top floor since frame 130
    EXPECT_NEAR(y, 4.741f, 1e-4f);
    EXPECT_NE(r.out.find("contacts 1 with level 1"), std::string::npos) << r.out;
}

TEST(Engine3DPrograms, AnOutdoorSceneWithTerrainSpritesPlaneAndMirror) {
    auto r = tarsk::test::runProcess(
        {tarsk::test::binaryFolder() + "tarsk", "run", "--debug", std::string(TARSK_TEST_PROGRAMS) + "/outdoor_scene.tb"},
        {"TARSK_CACHE=" TARSK_TEST_CACHE});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream log(r.out);
    std::string word;
    int triangles = 0;
    log >> word >> triangles;
    EXPECT_EQ(word, "triangles");
    // The terrain's budget, 60 sprites, the plane and the cube, some twice (through the mirror).
    EXPECT_GT(triangles, 1500 + 120 + 12);
    EXPECT_NE(r.out.find("terrain triangles 1500\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("hill top 20.0\npicked hill 1\nground class Plane\n"), std::string::npos) << r.out;
}

TEST(Engine3DPrograms, AnMD2ModelPlaysThroughItsFrames) {
    auto r = tarsk::test::runProcess(
        {tarsk::test::binaryFolder() + "tarsk", "run", "--debug", std::string(TARSK_TEST_PROGRAMS) + "/md2_model.tb"},
        {"TARSK_CACHE=" TARSK_TEST_CACHE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "class MD2, frames 198\n"
              "time 0.0, playing 1\npicked 1\n"
              "time 42.5, playing 1\n"
              "time 180.0, playing 1\n");
}

}  // namespace
