// The texture stage decisions: address modes, coordinate source, transform and the colour
// and alpha operations, from a texture's flags, blend, coordinate set and cube mode.
#include <gtest/gtest.h>

#include <array>

#include "runtime/engine3d/texture/texture_stage.h"

namespace tarsk {
namespace {

using Source = TextureCoordSource;
using Kind = TextureTransformKind;

// Treats stage.matrix as rows and multiplies the row vector (x, y, z, 1) by it, keeping the first
// two columns as (u, v). Row 3 is the translation, so (0, 0, 0) returns m[3][0] and m[3][1]
// unchanged.
std::array<float, 2> applied(const TextureStageState& stage, float x, float y, float z) {
    const auto& m = stage.matrix;
    return {x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0], x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1]};
}

// The table shows the expected flag effects. 16 clamps U and 32 clamps V. 64 selects the
// camera-space normal with an affine transform. 128 selects a cube map, whose source follows
// cubeMode: 1 reflection, 2 normal, 3 position. Vertex-coordinate rows expect set 1 only for the
// odd input sets 3 and 1, and sphere and cube rows expect set 0.
TEST(TextureStage, AddressModesAndCoordinateSourceByFlags) {
    // The first three fields are inputs and the rest are the expected stage values.
    struct Case {
        int32_t flags, cubeMode, coordinateSet;
        TextureAddress u, v;
        Source source;
        Kind transform;
        bool cube;
        int32_t usedSet;
    } cases[] = {
        {0, 1, 0, TextureAddress::kWrap, TextureAddress::kWrap, Source::kVertexSet, Kind::kNone, false, 0},
        {16, 1, 3, TextureAddress::kClamp, TextureAddress::kWrap, Source::kVertexSet, Kind::kNone, false, 1},
        {32, 1, 2, TextureAddress::kWrap, TextureAddress::kClamp, Source::kVertexSet, Kind::kNone, false, 0},
        {64, 1, 1, TextureAddress::kWrap, TextureAddress::kWrap, Source::kCameraSpaceNormal, Kind::kAffine2, false, 0},
        {128, 1, 0, TextureAddress::kWrap, TextureAddress::kWrap, Source::kCameraSpaceReflection, Kind::kCameraToWorld,
         true, 0},
        {128, 2, 0, TextureAddress::kWrap, TextureAddress::kWrap, Source::kCameraSpaceNormal, Kind::kCameraToWorld,
         true, 0},
        {128, 3, 0, TextureAddress::kWrap, TextureAddress::kWrap, Source::kCameraSpacePosition, Kind::kCameraToWorld,
         true, 0},
        {128 | 48, 6, 0, TextureAddress::kClamp, TextureAddress::kClamp, Source::kCameraSpaceNormal, Kind::kNone, true,
         0},
        {128, 4, 0, TextureAddress::kWrap, TextureAddress::kWrap, Source::kCameraSpaceReflection, Kind::kNone, true, 0},
        // Both mapping bits: neither sphere nor cube, the vertex coordinates.
        {192, 2, 1, TextureAddress::kWrap, TextureAddress::kWrap, Source::kVertexSet, Kind::kNone, false, 1},
    };
    // Each case starts from a default input, so only flags, cubeMode and coordinateSet differ
    // between rows.
    for (const Case& c : cases) {
        TextureStageInput input;
        input.flags = c.flags;
        input.cubeMode = c.cubeMode;
        input.coordinateSet = c.coordinateSet;
        TextureStageState stage = decideTextureStage(input);
        // Several rows share flags 128, so the trace adds the cube mode to tell failing rows
        // apart.
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " mode " << c.cubeMode);
        EXPECT_EQ(stage.addressU, c.u);
        EXPECT_EQ(stage.addressV, c.v);
        EXPECT_EQ(stage.source, c.source);
        EXPECT_EQ(stage.transformKind, c.transform);
        EXPECT_EQ(stage.cube, c.cube);
        EXPECT_EQ(stage.coordinateSet, c.usedSet);
    }
}

// The expected values fit u = 0.5 + 0.5x and v = 0.5 - 0.5y, which take a unit normal into the
// unit square with +y at the top (v = 0).
TEST(TextureStage, SphereMapTakesTheCameraSpaceNormalToTheUnitSquare) {
    TextureStageInput input;
    input.flags = 64;
    // Aggregate initialisation zeroes the last three elements. The nines only show that a
    // sphere-mapped stage ignores input.transform.
    float transform[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9};  // a texture transform does not apply
    input.transform = transform;
    TextureStageState stage = decideTextureStage(input);
    // Input (0, 0, 1) lands on the centre, so the z row adds nothing and the translation row must
    // be (0.5, 0.5).
    EXPECT_EQ(applied(stage, 0, 0, 1), (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(applied(stage, 1, 0, 0), (std::array<float, 2>{1.0f, 0.5f}));
    EXPECT_EQ(applied(stage, 0, 1, 0), (std::array<float, 2>{0.5f, 0.0f}));
    EXPECT_EQ(applied(stage, 0, -1, 0), (std::array<float, 2>{0.5f, 1.0f}));
}

TEST(TextureStage, TextureTransformMapsVertexCoordinatesWithItsThirdRowAsTranslation) {
    // Rows (2, 3, 0), (5, 7, 0), (0.25, 0.5, 0), (0, 0, 0).
    float transform[12] = {2, 3, 0, 5, 7, 0, 0.25f, 0.5f, 0, 0, 0, 0};
    TextureStageInput input;
    input.transform = transform;
    TextureStageState stage = decideTextureStage(input);
    // ASSERT stops the test here, so the point checks never run against a stage of another
    // transform kind.
    ASSERT_EQ(stage.transformKind, Kind::kAffine2);
    // Row (2, 3) plus the third input row (0.25, 0.5) gives (2.25, 3.5), so that input row has
    // become the stage's translation row.
    EXPECT_EQ(applied(stage, 1, 0, 0), (std::array<float, 2>{2.25f, 3.5f}));
    EXPECT_EQ(applied(stage, 0, 1, 0), (std::array<float, 2>{5.25f, 7.5f}));
    EXPECT_EQ(applied(stage, 0, 0, 0), (std::array<float, 2>{0.25f, 0.5f}));
    // A cube map ignores it.
    input.flags = 128;
    // The same transform with flag 128 set still yields the camera-to-world kind.
    EXPECT_EQ(decideTextureStage(input).transformKind, Kind::kCameraToWorld);
}

// Blends 0 to 6 index the expected array. Blend 6 maps to kUnchanged like blend 0.
TEST(TextureStage, ColourOperationByBlendAndAlphaOperationByAlphaFlag) {
    using Op = TextureColourOp;
    const Op expected[] = {Op::kUnchanged, Op::kBlendTextureAlpha, Op::kModulate, Op::kAdd,
                           Op::kDotProduct3, Op::kModulate2x, Op::kUnchanged};
    for (int32_t blend = 0; blend < 7; ++blend) {
        TextureStageInput input;
        input.blend = blend;
        EXPECT_EQ(decideTextureStage(input).colourOp, expected[blend]) << blend;
    }
    TextureStageInput input;
    // Bits 1, 8 and 65536 are set to show they leave the alpha operation at kSelectCurrent. Only
    // adding bit 2 switches it to kModulate.
    input.flags = 1 | 8 | 65536;
    EXPECT_EQ(decideTextureStage(input).alphaOp, TextureAlphaOp::kSelectCurrent);
    input.flags |= 2;
    EXPECT_EQ(decideTextureStage(input).alphaOp, TextureAlphaOp::kModulate);
}

}  // namespace
}  // namespace tarsk
