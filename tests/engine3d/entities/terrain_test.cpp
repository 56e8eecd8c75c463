// Terrains: sizes, heights at and between grid points, LoadTerrain's picture rows, the
// error tree, the triangles queued at a given detail (budget, culling, base-neighbour
// splits), pixels, and picks against the full-detail surface.
#include <gtest/gtest.h>

#include <map>

#include "runtime/engine3d/entities/terrain.h"
#include "runtime/engine3d/entities/terrain_tessellation.h"
#include "runtime/host/arena.h"
#include "tests/engine3d/entities/entities_fixture.h"

namespace tarsk::test {
namespace {

class TerrainTest : public EntitiesGl {
protected:
    Terrain& terrain(int32_t handle) { return *fromHandle<Terrain>(handle); }
    // A camera high above the middle of an n-sized terrain looking straight down, seeing
    // all of it.
    int32_t cameraAbove(float n) {
        int32_t cam = camera();
        _fpositionentity(cam, n / 2, n * 2, n / 2, 0);
        _frotateentity(cam, 90, 0, 0, 0);
        return cam;
    }
};

TEST_F(TerrainTest, SizesAndHeights) {
    debugChecks = false;  // the size check is made always
    EXPECT_EQ(errorOf([] { _fcreateterrain(100, 0); }), "Illegal terrain size");
    EXPECT_EQ(errorOf([] { _fcreateterrain(0, 0); }), "Illegal terrain size");
    debugChecks = true;
    int32_t t = _fcreateterrain(128, 0);
    EXPECT_EQ(_fterrainsize(t), 128);
    EXPECT_EQ(text(_fentityclass(t)), "Terrain");
    _fmodifyterrain(t, 5, 5, 0.5f, 0);
    EXPECT_FLOAT_EQ(_fterrainheight(t, 5, 5), 127.0f / 255.0f);
    _fmodifyterrain(t, 0, 0, 1, 0);
    EXPECT_FLOAT_EQ(_fterrainheight(t, -1, 0), 0);
    EXPECT_FLOAT_EQ(_fterrainheight(t, 129, 0), 0);
    EXPECT_FLOAT_EQ(_fterrainheight(t, 128, 0), 1);  // wraps to (0, 0)
    _fmodifyterrain(t, -1, 3, 1, 0);                 // ignored
    _fmodifyterrain(t, 3, 3, 1.5f, 0);               // low 8 bits of 382
    EXPECT_FLOAT_EQ(_fterrainheight(t, 3, 3), 126.0f / 255.0f);

    // Between grid points, through the terrain's placement.
    _fmodifyterrain(t, 6, 5, 1, 0);
    _fpositionentity(t, 10, 0, 0, 0);
    _fscaleentity(t, 2, 10, 2, 0);
    float y = _fterrainy(t, 10 + 2 * 5.5f, 99, 2 * 5.25f);  // halfway from 127/255 to 1 along x
    EXPECT_NEAR(y, 10 * (0.75f * (127.0f / 255.0f + 1) / 2), 1e-4f);
    EXPECT_NEAR(_fterrainx(t, 21, 99, 10.5f), 21, 1e-4f);
    EXPECT_NEAR(_fterrainz(t, 21, 99, 10.5f), 10.5f, 1e-4f);

    EXPECT_EQ(errorOf([] { _fterrainsize(_fcreatecube(0)); }), "Entity is not a terrain");
}

TEST_F(TerrainTest, LoadTerrainReadsRowsFromTheTop) {
    std::string file = writePicture("map.png", 256, 256, [](int x, int y) {
        return x == 0 && y == 0 ? 0xFFFFFFu : uint32_t(x == 3 && y == 10 ? 0x204080 : 0);
    });
    int32_t t = _floadterrain(S(file), 0);
    EXPECT_EQ(_fterrainsize(t), 256);
    EXPECT_FLOAT_EQ(_fterrainheight(t, 0, 255), 1);
    EXPECT_FLOAT_EQ(_fterrainheight(t, 3, 245), 128.0f / 255.0f);  // the brightest component
    EXPECT_FLOAT_EQ(_fterrainheight(t, 0, 0), 0);

    debugChecks = false;
    EXPECT_EQ(errorOf([&] { _floadterrain(S((folder_ / "none.png").string()), 0); }), "Unable to load heightmap image");
    std::string wide = writePicture("wide.png", 8, 4, [](int, int) { return 0u; });
    EXPECT_EQ(errorOf([&] { _floadterrain(S(wide), 0); }), "Terrain must be square");
    std::string odd = writePicture("odd.png", 6, 6, [](int, int) { return 0u; });
    EXPECT_EQ(errorOf([&] { _floadterrain(S(odd), 0); }), "Illegal terrain size");
}

TEST_F(TerrainTest, ErrorTreeAndRealtimeUpdate) {
    int32_t handle = _fcreateterrain(2, 0);
    Terrain& t = terrain(handle);
    _fmodifyterrain(handle, 1, 1, 0.4f, 0);  // the roots' base midpoint
    const auto& tree = t.errorTree();
    ASSERT_EQ(tree.size(), 8u);
    EXPECT_EQ(tree[2].error, 102);  // |0.4 - 0| in 255ths
    EXPECT_EQ(tree[3].error, 102);
    EXPECT_EQ(tree[2].bound, 102);
    EXPECT_EQ(tree[4].error, 0);  // (1, 0) lies on its flat base edge
    // A realtime change updates the nodes holding the point at once.
    _fmodifyterrain(handle, 1, 0, 1, 1);
    EXPECT_EQ(t.errorTree()[4].error, 255);
    EXPECT_EQ(t.errorTree()[2].error, 255);
    EXPECT_EQ(t.errorTree()[3].error, 102);  // does not hold (1, 0): kept
    EXPECT_EQ(t.errorTree()[3].bound, 102);
}

TEST_F(TerrainTest, TrianglesQueuedAtAGivenDetail) {
    cameraAbove(4);
    int32_t handle = _fcreateterrain(4, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 2);  // flat: the two roots

    // Every node in error: full detail is 2 n² = 32 triangles.
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x) _fmodifyterrain(handle, x, z, float((x + z) * 2 % 7) / 7, 0);
    for (int32_t node = 2; node < 32; ++node) ASSERT_GT(terrain(handle).errorTree()[size_t(node)].error, 0) << node;
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 32);
    EXPECT_EQ(_fstats3d(2), 32);
    // Budgets: the roots split as a diamond (2 more triangles); the next level's bases lie
    // on the border, so each of its splits adds one.
    const std::pair<int32_t, int32_t> budgets[] = {{1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 5}, {32, 32}, {1000, 32}};
    for (auto [detail, expected] : budgets) {
        _fterraindetail(handle, detail, 0);
        _frenderworld(1);
        EXPECT_EQ(_ftrisrendered(), expected) << detail;
    }
    // Out of view: dropped at the roots.
    _fpositionentity(handle, 100, 0, 0, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 0);
}

TEST_F(TerrainTest, NoCracksAtAnyBudget) {
    // Every leaf's edges are either on the border or shared with exactly one other leaf's
    // whole edge: the split of a node always splits its base neighbour.
    int32_t handle = _fcreateterrain(16, 0);
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) _fmodifyterrain(handle, x, z, float((x * x + 3 * z) % 17) / 17.0f, 0);
    Terrain& t = terrain(handle);
    Frustum everything;
    for (Plane3& plane : everything.planes) plane = {{0, 0, 0}, 1};
    everything.points[8] = {2, 3, 2};
    for (int32_t detail : {10, 57, 200, 511}) {
        t.setDetail(detail, false);
        TerrainTessellation& tess = TerrainTessellation::shared();
        tess.run(t, everything);
        std::map<std::pair<uint16_t, uint16_t>, int> edges;
        const auto& idx = tess.indices();
        for (size_t i = 0; i < idx.size(); i += 3)
            for (int e = 0; e < 3; ++e) {
                uint16_t a = idx[i + size_t(e)], b = idx[i + size_t((e + 1) % 3)];
                ++edges[{std::min(a, b), std::max(a, b)}];
            }
        for (auto& [edge, count] : edges) {
            const auto& v = tess.vertices();
            math3d::Vec3 a = v[edge.first].position, b = v[edge.second].position;
            bool border = (a.x == b.x && (a.x == 0 || a.x == 16)) || (a.z == b.z && (a.z == 0 || a.z == 16));
            EXPECT_EQ(count, border ? 1 : 2) << detail;
        }
        EXPECT_GE(int32_t(idx.size() / 3), std::min(detail, 100));
    }
}

TEST_F(TerrainTest, DrawnAndPicked) {
    int32_t cam = cameraAbove(8);
    int32_t handle = _fcreateterrain(8, 0);
    _fentitycolor(handle, 0, 0, 255);
    _fentityfx(handle, 1);
    _frenderworld(1);
    EXPECT_EQ(pixel(32, 24), 0x0000FFu);
    EXPECT_EQ(pixel(1, 1), 0u);  // beyond the terrain's edge

    _fmodifyterrain(handle, 4, 4, 1, 0);
    _fentitypickmode(handle, 2, 1);
    EXPECT_EQ(_flinepick(4, 10, 4, 0, -20, 0, 0), handle);
    EXPECT_NEAR(_fpickedy(), 1, 1e-4f);
    EXPECT_EQ(_flinepick(4.5f, 10, 4, 0, -20, 0, 0), handle);
    EXPECT_NEAR(_fpickedy(), 0.5f, 1e-4f);
    EXPECT_EQ(_fcamerapick(cam, 32, 24), handle);
    EXPECT_EQ(_flinepick(20, 10, 4, 0, -20, 0, 0), 0);
}

}  // namespace
}  // namespace tarsk::test
