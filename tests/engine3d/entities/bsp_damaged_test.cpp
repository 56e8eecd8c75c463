// Maps written by the test: a one-room map that loads, draws and picks, and damaged
// copies of it (counts and indices outside their lumps, node trees with cycles, shared
// subtrees or too deep) that LoadBSP refuses with 0, quickly and without touching memory
// outside the file.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine3d/entities/entities_fixture.h"

namespace tarsk::test {
namespace {

// Positions in the 17-entry lump directory; MapFile::lumps is indexed by these, and any lump not
// named here stays empty.
enum Lump { kTextures = 1, kPlanes = 2, kNodes = 3, kLeaves = 4, kLeafFaces = 5, kVertices = 10, kMeshVertices = 11,
            kFaces = 13, kVisibility = 16 };

// Each call appends the value's raw bytes in host byte order and returns the same Entry, so a
// record is built by chaining; i32 and f32 each add 4 bytes.
struct Entry {
    std::string bytes;
    Entry& i32(int32_t v) { return raw(&v, 4); }
    Entry& f32(float v) { return raw(&v, 4); }
    Entry& raw(const void* data, size_t n) {
        bytes.append(static_cast<const char*>(data), n);
        return *this;
    }
};

// A floor square of 200 x 200 map units at height 0 (the model's y = 0), one node with
// a leaf on each side, the front leaf in cluster 0 holding the floor.
struct MapFile {
    // Seventeen empty lumps, so a lump no case fills is written with offset and length but size 0.
    std::vector<std::string> lumps = std::vector<std::string>(17);

    MapFile() {
        // One plane, normal (0, 0, 1) at distance 0, which every node refers to as plane 0.
        lumps[kPlanes] = Entry().f32(0).f32(0).f32(1).f32(0).bytes;
        // Negative children name leaves as -1 - index, as in the IBSP format: -1 is leaf 0 and -2
        // is leaf 1.
        lumps[kNodes] = node(-1, -2);
        // Leaf 0 is in cluster 0 and lists one leaf face starting at 0; leaf 1 has cluster -1 and
        // no faces.
        lumps[kLeaves] = leaf(0, 0, 1) + leaf(-1, 0, 0);
        lumps[kLeafFaces] = Entry().i32(0).bytes;
        const float corners[4][2] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
        for (auto [x, y] : corners) {
            Entry v;
            // A 44-byte vertex: position (x, y, 0), two zero texture coordinate pairs, normal (0,
            // 0, 1), then colour -1 (every byte set).
            v.f32(x).f32(y).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1).i32(-1);
            lumps[kVertices] += v.bytes;
        }
        // Offsets into the face's own vertices: triangles 0, 2, 1 and 0, 3, 2 cover the square.
        for (int32_t i : {0, 2, 1, 0, 3, 2}) lumps[kMeshVertices] += Entry().i32(i).bytes;
        // A polygon using vertices 0 to 3 and mesh vertices 0 to 5.
        lumps[kFaces] = face(1, 0, 4, 0, 6);
        // One cluster with rows of one byte; the byte 1 lets cluster 0 see itself.
        lumps[kVisibility] = Entry().i32(1).i32(1).i32(1).bytes;
    }
    static std::string node(int32_t front, int32_t back) {
        // Plane index, front and back child, then an integer box from -200 to 200 on each axis.
        return Entry().i32(0).i32(front).i32(back).i32(-200).i32(-200).i32(-200).i32(200).i32(200).i32(200).bytes;
    }
    static std::string leaf(int32_t cluster, int32_t firstFace, int32_t faces) {
        Entry e;
        // Cluster, area, box, first leaf face and count, then first brush and count of 0.
        e.i32(cluster).i32(0).i32(-200).i32(-200).i32(-200).i32(200).i32(200).i32(200).i32(firstFace).i32(faces).i32(0).i32(0);
        return e.bytes;
    }
    // Type 1 polygon, 2 patch (width x height control points), 3 mesh.
    static std::string face(int32_t type, int32_t first, int32_t count, int32_t meshFirst, int32_t meshCount,
                            int32_t width = 0, int32_t height = 0) {
        Entry e;
        // Texture -1, effect 0, type, first vertex and count, first mesh vertex and count,
        // lightmap -1.
        e.i32(-1).i32(0).i32(type).i32(first).i32(count).i32(meshFirst).i32(meshCount).i32(-1);
        // Zero padding to byte 96, where the patch width and height follow, making each face 104
        // bytes.
        e.bytes.resize(96);
        return e.i32(width).i32(height).bytes;
    }
    std::string bytes() const {
        Entry file;
        // Magic and version 46 form the 8-byte header, followed by an offset and length for each
        // lump.
        file.raw("IBSP", 4).i32(46);
        // Lumps start after 8 header bytes and 17 × 8 directory bytes: 144.
        int32_t offset = 8 + 17 * 8;
        for (const std::string& lump : lumps) {
            file.i32(offset).i32(int32_t(lump.size()));
            offset += int32_t(lump.size());
        }
        for (const std::string& lump : lumps) file.bytes += lump;
        return file.bytes;
    }
};

class DamagedMapTest : public EntitiesGl {
protected:
    std::string write(const MapFile& map) {
        std::string file = (folder_ / "map.bsp").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before LoadBSP reads it; each call overwrites the same map.bsp.
        std::ofstream(file, std::ios::binary) << map.bytes();
        return file;
    }
};

TEST_F(DamagedMapTest, TheSmallMapLoadsDrawsAndPicks) {
    int32_t map = _floadbsp(S(write(MapFile())), 0, 0);
    ASSERT_NE(map, 0);
    int32_t cam = camera();
    // At height 50 and pitched 90 degrees, the camera looks straight down on the floor.
    _fpositionentity(cam, 0, 50, 0, 0);
    _frotateentity(cam, 90, 0, 0, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 2);
    _fentitypickmode(map, 2, 1);
    // A pick from height 50 straight down hits the floor near y = 0.
    EXPECT_EQ(_flinepick(10, 50, 10, 0, -100, 0, 0), map);
    EXPECT_NEAR(_fpickedy(), 0, 1e-3);
}

TEST_F(DamagedMapTest, AMapWithoutVisibilityDrawsFromInside) {
    MapFile file;
    // With no visibility rows, the map still loads and a camera inside draws both triangles.
    file.lumps[kVisibility].clear();
    int32_t map = _floadbsp(S(write(file)), 0, 0);
    ASSERT_NE(map, 0);
    int32_t cam = camera();
    _fpositionentity(cam, 0, 50, 0, 0);
    _frotateentity(cam, 90, 0, 0, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 2);
}

TEST_F(DamagedMapTest, DamagedMapsAreRefused) {
    // Concatenates n records, where link(i) builds record i.
    auto chain = [](int32_t n, const std::function<std::string(int32_t)>& link) {
        std::string nodes;
        for (int32_t i = 0; i < n; ++i) nodes += link(i);
        return nodes;
    };
    const struct {
        const char* what;
        std::function<void(MapFile&)> damage;
    } cases[] = {
        {"node 0 is both of its own children", [](MapFile& m) { m.lumps[kNodes] = MapFile::node(0, 0); }},
        {"a child names a missing node", [](MapFile& m) { m.lumps[kNodes] = MapFile::node(1, -1); }},
        {"a child names a missing leaf", [](MapFile& m) { m.lumps[kNodes] = MapFile::node(-1, INT_MIN); }},
        {"a node's children lead back to it",
         [&](MapFile& m) { m.lumps[kNodes] = chain(3, [](int32_t i) { return MapFile::node(-1, (i + 1) % 3); }); }},
        {"60 nodes each naming the next twice",
         [&](MapFile& m) { m.lumps[kNodes] = chain(60, [](int32_t i) { return i < 59 ? MapFile::node(i + 1, i + 1) : MapFile::node(-1, -2); }); }},
        {"a tree 2,000 nodes deep",
         [&](MapFile& m) { m.lumps[kNodes] = chain(2000, [](int32_t i) { return MapFile::node(-2, i < 1999 ? i + 1 : -1); }); }},
        {"a patch of 3 x 1,431,655,766 control points",
         [](MapFile& m) { m.lumps[kFaces] = MapFile::face(2, 0, 4, 0, 0, 3, 1431655766); }},
        {"a patch larger than its vertices", [](MapFile& m) { m.lumps[kFaces] = MapFile::face(2, 0, 4, 0, 0, 3, 3); }},
        {"a face of 2^31 - 1 mesh vertices", [](MapFile& m) { m.lumps[kFaces] = MapFile::face(1, 0, 4, 0, INT_MAX); }},
        {"mesh vertices from near the top of the integers",
         [](MapFile& m) { m.lumps[kFaces] = MapFile::face(3, 0, 4, INT_MAX - 1, 6); }},
        {"100 faces each of 2^30 mesh vertices",
         [&](MapFile& m) { m.lumps[kFaces] = chain(100, [](int32_t) { return MapFile::face(1, 0, 4, 0, 1 << 30); }); }},
        {"a face's vertices past the vertex lump", [](MapFile& m) { m.lumps[kFaces] = MapFile::face(1, 2, INT_MAX, 0, 6); }},
        {"a mesh vertex outside its face", [](MapFile& m) { m.lumps[kMeshVertices].replace(8, 4, Entry().i32(4).bytes); }},
        {"100 faces each of 60,000 vertices",
         [&](MapFile& m) {
             // Every face is in range on its own, and only the total of 100 × 60,000 vertices sets
             // this case apart.
             m.lumps[kVertices] = std::string(44 * 60000, '\0');
             m.lumps[kMeshVertices] = std::string(4 * 60000, '\0');
             m.lumps[kFaces] = chain(100, [](int32_t) { return MapFile::face(1, 0, 60000, 0, 3); });
         }},
        {"a leaf's faces from near the top of the integers",
         [](MapFile& m) { m.lumps[kLeaves] = MapFile::leaf(0, INT_MAX, 1) + MapFile::leaf(-1, 0, 0); }},
        {"a leaf face naming a missing face", [](MapFile& m) { m.lumps[kLeafFaces] = Entry().i32(1).bytes; }},
        {"a leaf in a cluster without a visibility row",
         [](MapFile& m) { m.lumps[kLeaves] = MapFile::leaf(1, 0, 1) + MapFile::leaf(-1, 0, 0); }},
        {"visibility rows of -8 bytes", [](MapFile& m) { m.lumps[kVisibility] = Entry().i32(1).i32(-8).i32(1).bytes; }},
        {"more visibility rows than the lump holds",
         [](MapFile& m) { m.lumps[kVisibility] = Entry().i32(1 << 20).i32(1).i32(1).bytes; }},
    };
    // Each case starts from a fresh MapFile, so only one damage is tested at a time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapFile file;
        c.damage(file);
        int32_t map = _floadbsp(S(write(file)), 0, 0);
        // Width 3 times height 1,431,655,766 is 4,294,967,298, which wraps to 2 in 32 bits; this
        // and the other counts must be refused rather than trusted.
        EXPECT_EQ(map, 0);
        if (map) _ffreeentity(map);  // drawing it could hang
    }
    // No refused map, whole or partly built, leaves an entity in the world.
    EXPECT_EQ(world().entities.size(), 0u);
}

}  // namespace
}  // namespace tarsk::test
