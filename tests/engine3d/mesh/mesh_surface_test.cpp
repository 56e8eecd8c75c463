// Surface and vertex commands: building, vertex defaults, colour packing, clearing, and
// the index and handle checks that keep readers inside the arrays.
#include <cmath>
#include <functional>

#include "tests/engine3d/mesh/mesh_test_helpers.h"

namespace tarsk::test {
namespace {

using SurfaceCommands = World3D;

TEST_F(SurfaceCommands, AddVertexAndTriangleNumberInOrderWithDefaults) {
    int32_t mesh = _fcreatemesh(0);
    int32_t surface = _fcreatesurface(mesh, 0);
    EXPECT_EQ(_fcountsurfaces(mesh), 1);
    // Vertices are numbered from 0 in the order added, and triangles likewise.
    EXPECT_EQ(_faddvertex(surface, 1, 2, 3, 0.25f, 0.75f, 7), 0);
    EXPECT_EQ(_faddvertex(surface, 0, 0, 0, 0, 0, 1), 1);
    EXPECT_EQ(_faddvertex(surface, 0, 1, 0, 0, 0, 1), 2);
    EXPECT_EQ(_faddtriangle(surface, 0, 1, 2), 0);
    EXPECT_EQ(_faddtriangle(surface, 2, 1, 0), 1);
    // Defaults: zero normal, white, alpha 1, and coordinate set 1 copied from set 0.
    VertexRecord v = vertexAt(surface, 0);
    expectNear(v.position, {1, 2, 3});
    expectNear(v.normal, {0, 0, 0});
    EXPECT_EQ(v.red + v.green + v.blue, 3 * 255.0f);
    EXPECT_EQ(v.alpha, 1.0f);
    EXPECT_EQ(v.u1, 0.25f);
    EXPECT_EQ(v.v1, 0.75f);
    EXPECT_EQ(_fvertexw(surface, 0, 1), 1.0f);
    // Writing set 1 leaves set 0's u at 0.25.
    _fvertextexcoords(surface, 0, 0.5f, 0.125f, 3, 1);
    EXPECT_EQ(_fvertexu(surface, 0, 1), 0.5f);
    EXPECT_EQ(_fvertexv(surface, 0, 1), 0.125f);
    EXPECT_EQ(_fvertexu(surface, 0, 0), 0.25f);
    // Triangle 1 was added as (2, 1, 0).
    EXPECT_EQ(_ftrianglevertex(surface, 1, 0), 2);
}

TEST_F(SurfaceCommands, VertexColorClampsAndTruncates) {
    int32_t surface = _fcreatesurface(_fcreatemesh(0), 0);
    _faddvertex(surface, 0, 0, 0, 0, 0, 1);
    struct Case {
        float red, green, blue, alpha;
        float wantRed, wantGreen, wantBlue, wantAlphaByte;
    };
    // Channels are clamped to 0..255 and truncated: 300 to 255, -5 to 0, 12.9 to 12, 254.99 to
    // 254, NaN to 0. Alpha is clamped to 0..1 and kept as a byte: 0.5 to 127, 2 to 255, NaN and -1
    // to 0, read back as byte/255.
    const Case cases[] = {
        {300, -5, 128, 0.5f, 255, 0, 128, 127},
        {12.9f, 254.99f, NAN, 2, 12, 254, 0, 255},
        {0, 0, 0, NAN, 0, 0, 0, 0},
        {1, 2, 3, -1, 1, 2, 3, 0},
    };
    for (const Case& c : cases) {
        _fvertexcolor(surface, 0, c.red, c.green, c.blue, c.alpha);
        EXPECT_EQ(_fvertexred(surface, 0), c.wantRed);
        EXPECT_EQ(_fvertexgreen(surface, 0), c.wantGreen);
        EXPECT_EQ(_fvertexblue(surface, 0), c.wantBlue);
        EXPECT_FLOAT_EQ(_fvertexalpha(surface, 0), c.wantAlphaByte / 255.0f);
    }
}

TEST_F(SurfaceCommands, ClearSurfaceEmptiesEitherArray) {
    int32_t cube = _fcreatecube(0);
    int32_t surface = _fgetsurface(cube, 1);
    // (0, 1) clears only the triangles and keeps the 24 vertices; (1, 0) then clears the vertices.
    _fclearsurface(surface, 0, 1);
    EXPECT_EQ(_fcountvertices(surface), 24);
    EXPECT_EQ(_fcounttriangles(surface), 0);
    _fclearsurface(surface, 1, 0);
    EXPECT_EQ(_fcountvertices(surface), 0);
    // With no vertices left the extent is that of an empty mesh.
    expectNear(meshExtent(cube), {-2e7f, -2e7f, -2e7f});
}

TEST_F(SurfaceCommands, IndicesOutsideTheArraysAreRefused) {
    int32_t cube = _fcreatecube(0);
    int32_t s = _fgetsurface(cube, 1);
    // The cube's surface allows vertex 0..23, coordinate set 0..1, triangle 0..11 and corner 0..2.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { _fvertexx(s, -1); }, "Vertex index out of range"},
        {[&] { _fvertexnz(s, 24); }, "Vertex index out of range"},
        {[&] { _fvertexalpha(s, 1000); }, "Vertex index out of range"},
        {[&] { _fvertexcoords(s, 24, 0, 0, 0); }, "Vertex index out of range"},
        {[&] { _fvertexnormal(s, -3, 0, 0, 0); }, "Vertex index out of range"},
        {[&] { _fvertexcolor(s, 99, 0, 0, 0, 1); }, "Vertex index out of range"},
        {[&] { _fvertextexcoords(s, 24, 0, 0, 1, 0); }, "Vertex index out of range"},
        {[&] { _fvertexu(s, 0, 2); }, "Texture coordinate set out of range"},
        {[&] { _fvertexw(s, 0, -1); }, "Texture coordinate set out of range"},
        {[&] { _fvertextexcoords(s, 0, 0, 0, 1, 2); }, "Texture coordinate set out of range"},
        {[&] { _ftrianglevertex(s, 12, 0); }, "Triangle index out of range"},
        {[&] { _ftrianglevertex(s, 0, 3); }, "Vertex index out of range"},
        // Triangles hold 16-bit indices: larger ones would read back as other vertices.
        {[&] { _faddtriangle(s, 0, 1, 65536); }, "Vertex index out of range"},
        {[&] { _faddtriangle(s, -1, 1, 2); }, "Vertex index out of range"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(errorOf(call), message);
    // Adding a triangle checks only that indices fit 0..65535, not the vertex count, so 65535 is
    // accepted and becomes triangle 12.
    EXPECT_EQ(_faddtriangle(s, 0, 1, 65535), 12);
    EXPECT_EQ(_ftrianglevertex(s, 12, 2), 65535);

    // Merging surfaces whose vertices the indices could no longer reach is refused.
    int32_t big = _fcreatemesh(0);
    int32_t bs = _fcreatesurface(big, 0);
    for (int i = 0; i < 65530; ++i) _faddvertex(bs, 0, 0, 0, 0, 0, 1);
    _faddtriangle(bs, 0, 1, 2);
    int32_t small = _fcreatemesh(0);
    int32_t ss = _fcreatesurface(small, 0);
    for (int i = 0; i < 6; ++i) _faddvertex(ss, 0, 0, 0, 0, 0, 1);
    _faddtriangle(ss, 3, 4, 5);
    int32_t fits = _fcreatemesh(0);
    // fits receives small first, taking indices 0..5.
    _faddmesh(small, fits);
    // big then starts at 6, so its last vertex gets 6 + 65529 = 65535, which still fits.
    EXPECT_EQ(errorOf([&] { _faddmesh(big, fits); }), "(none)");  // the last vertex gets index 65535
    // A second small would start at 65536, past what 16-bit indices reach.
    EXPECT_EQ(errorOf([&] { _faddmesh(small, fits); }), "Vertex index out of range");
}

TEST_F(SurfaceCommands, SurfacesOfAFreedMeshAreNoLongerAccepted) {
    int32_t cube = _fcreatecube(0);
    int32_t surface = _fgetsurface(cube, 1);
    // The copy shares the geometry, so the surface outlives the freed cube.
    int32_t copy = _fcopyentity(cube, 0);
    _ffreeentity(cube);
    EXPECT_EQ(_fcountvertices(surface), 24);
    _ffreeentity(copy);
    // Once the last owner is freed the surface handle is refused.
    EXPECT_EQ(errorOf([&] { _fcountvertices(surface); }), "Surface does not exist");
    EXPECT_EQ(errorOf([&] { _faddvertex(surface, 0, 0, 0, 0, 0, 1); }), "Surface does not exist");
    EXPECT_EQ(errorOf([&] { _fgetsurfacebrush(0); }), "Surface does not exist");
}

}  // namespace
}  // namespace tarsk::test
