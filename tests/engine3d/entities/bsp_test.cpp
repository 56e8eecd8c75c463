// Maps made by others (the Debian package of an arena game's maps, unpacked from its
// archive): reading several, counting faces and vertices as an independent reader does,
// drawing far fewer triangles from inside with visibility culling than without, picking,
// and the refusals of what is not a map.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runtime/engine3d/entities/bsp.h"
#include "runtime/host/arena.h"
#include "tests/engine3d/entities/entities_fixture.h"
#include "tests/support/process.h"

namespace tarsk::test {
namespace {

constexpr const char* kArchive = "/usr/share/games/openarena/baseoa/pak1-maps.pk3";
const char* const kMaps[] = {"oa_dm1", "oa_dm4", "aggressor"};

std::string script() { return std::string(TARSK_TEST_SOURCES) + "/entities/bsp_lumps.py"; }

class BSPTest : public EntitiesGl {
protected:
    // Returns early when the base setup failed or skipped, because folder_ may not exist then;
    // otherwise the script unpacks the three maps into it, and a non-zero exit fails the test with
    // the script's error output.
    void SetUp() override {
        EntitiesGl::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        std::vector<std::string> unpack{"/usr/bin/python3", script(), "--unpack", kArchive, folder_.string()};
        for (const char* map : kMaps) unpack.push_back(map);
        ProcessResult r = runProcess(unpack);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string mapFile(const char* name) { return (folder_ / "maps" / (std::string(name) + ".bsp")).string(); }
    // Dereferences the handle unchecked, so callers check it is non-zero first.
    BSP& bsp(int32_t handle) { return *fromHandle<BSP>(handle); }
};

TEST_F(BSPTest, FacesAndVerticesAsAnIndependentReaderCountsThem) {
    for (const char* name : kMaps) {
        SCOPED_TRACE(name);
        ProcessResult r = runProcess({"/usr/bin/python3", script(), mapFile(name)});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream counts(r.out);
        int32_t faces = 0, vertices = 0;
        // If the script prints nothing readable, both counts stay 0 and the check that faces
        // exceed 500 fails.
        counts >> faces >> vertices;
        int32_t map = _floadbsp(S(mapFile(name)), 0, 0);
        ASSERT_NE(map, 0);
        EXPECT_EQ(text(_fentityclass(map)), "BSP");
        EXPECT_EQ(bsp(map).faceCount(), faces);
        EXPECT_EQ(bsp(map).vertexCount(), vertices);
        // Keeps the two readers from agreeing on a trivially small or empty map.
        EXPECT_GT(faces, 500);
        _ffreeentity(map);
    }
}

TEST_F(BSPTest, VisibilityCullingDrawsFarFewerTrianglesFromInside) {
    ProcessResult r = runProcess({"/usr/bin/python3", script(), mapFile("oa_dm4")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    int32_t faces, vertices;
    out >> faces >> vertices;
    int32_t map = _floadbsp(S(mapFile("oa_dm4")), 0, 0);
    ASSERT_NE(map, 0);
    // A player start.
    math3d::Vec3 start;
    // The script's output continues after the two counts with the coordinates of a player start.
    out >> start.x >> start.y >> start.z;
    math3d::Vec3 inside = BSP::fromMap(start);
    // A non-negative cluster shows the point lies inside a cluster, so visibility culling has
    // something to work from.
    EXPECT_GE(bsp(map).clusterAt(inside), 0);

    int32_t cam = camera();
    // A far range of 100000 keeps the far plane from hiding geometry, so the two counts differ
    // only by culling.
    _fcamerarange(cam, 1, 100000);
    _fpositionentity(cam, inside.x, inside.y, inside.z, 0);
    _frenderworld(1);
    int32_t culled = _ftrisrendered();
    // Same camera and map; only culling is turned off for the second render.
    bsp(map).visibilityCulling = false;
    _frenderworld(1);
    int32_t all = _ftrisrendered();
    EXPECT_GT(culled, 0);
    // The culled count must be under a third of the full one: 1000 of 4000 passes, 1500 of 4000
    // fails.
    EXPECT_LT(culled * 3, all) << culled << " of " << all;

    _fentitypickmode(map, 2, 1);
    EXPECT_EQ(_flinepick(inside.x, inside.y, inside.z, 0, -10000, 0, 0), map);  // the floor under the point
}

TEST_F(BSPTest, WhatIsNotAMapGivesNothing) {
    std::string text = (folder_ / "not.bsp").string();
    // The file holds only the magic text with nothing after it.
    std::ofstream(text) << "IBSP but no more";
    EXPECT_EQ(_floadbsp(S(text), 0, 0), 0);
    EXPECT_EQ(_floadbsp(S((folder_ / "missing.bsp").string()), 0, 0), 0);
    // A header of another version.
    std::ifstream in(mapFile("oa_dm1"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Sets the byte right after the four-byte magic to 47, so the header names another version.
    bytes[4] = 47;
    std::string other = (folder_ / "v47.bsp").string();
    std::ofstream(other, std::ios::binary) << bytes;
    EXPECT_EQ(_floadbsp(S(other), 0, 0), 0);
    // None of the three failed loads leaves an entity behind.
    EXPECT_EQ(world().entities.size(), 0u);
    EXPECT_EQ(errorOf([] { _fbsplighting(_fcreatecube(0), 0); }), "Entity is not a BSP Model");
}

}  // namespace
}  // namespace tarsk::test
