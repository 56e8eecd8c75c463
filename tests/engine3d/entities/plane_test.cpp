// Planes: the ground drawn to the horizon from above and nothing from below, every
// segment count up to 20 within the grid, picks as the plane y = 0, copies and checks.
#include <gtest/gtest.h>

#include "tests/engine3d/entities/entities_fixture.h"

namespace tarsk::test {
namespace {

using PlaneTest = EntitiesGl;

TEST_F(PlaneTest, GroundToTheHorizonFromAboveOnly) {
    int32_t cam = camera();
    _fpositionentity(cam, 0, 2, 0, 0);
    int32_t plane = _fcreateplane(4, 0);
    _fentitycolor(plane, 0, 255, 0);
    _fentityfx(plane, 1);
    EXPECT_EQ(text(_fentityclass(plane)), "Plane");
    for (int32_t segments : {1, 4, 16, 20}) {
        SCOPED_TRACE(segments);
        _ffreeentity(plane);
        plane = _fcreateplane(segments, 0);
        _fentitycolor(plane, 0, 255, 0);
        _fentityfx(plane, 1);
        _frenderworld(1);
        EXPECT_GT(_ftrisrendered(), 0);
        EXPECT_EQ(pixel(32, 47), 0x00FF00u);  // the ground at the bottom
        EXPECT_EQ(pixel(32, 25), 0x00FF00u);  // just below the horizon
        EXPECT_EQ(pixel(32, 22), 0u);         // the sky above it
    }
    // From below: nothing drawn; a pick from above still finds it at y = 0.
    _fpositionentity(cam, 0, -2, 0, 0);
    _frenderworld(1);
    EXPECT_EQ(_ftrisrendered(), 0);
    EXPECT_EQ(pixel(32, 47), 0u);
    _fentitypickmode(plane, 2, 1);
    EXPECT_EQ(_flinepick(3, 5, 7, 0, -10, 0, 0), plane);
    EXPECT_NEAR(_fpickedy(), 0, 1e-4f);
    EXPECT_NEAR(_fpickednx(), 0, 1e-5f);
    EXPECT_NEAR(_fpickedny(), 1, 1e-5f);
    // A copy shares the record and is drawn on its own.
    int32_t copy = _fcopyentity(plane, 0);
    EXPECT_EQ(text(_fentityclass(copy)), "Plane");
    _ffreeentity(plane);
    _fpositionentity(cam, 0, 2, 0, 0);
    _frenderworld(1);
    EXPECT_EQ(pixel(32, 47), 0x00FF00u);
}

TEST_F(PlaneTest, SegmentsOutOfRange) {
    EXPECT_EQ(errorOf([] { _fcreateplane(0, 0); }), "Illegal number of segments");
    EXPECT_EQ(errorOf([] { _fcreateplane(21, 0); }), "Illegal number of segments");
}

}  // namespace
}  // namespace tarsk::test
