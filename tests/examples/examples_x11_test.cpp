// The 2D and 3D examples on an X server of their own: each runs a given number of frames
// to its end, and a screenshot while one runs shows what it draws.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/process.h"
#include "tests/support/screenshot.h"

namespace {

using tarsk::test::Screenshot;

std::vector<std::string> runExample(const std::string& name, const std::string& frames) {
    return {tarsk::test::binaryFolder() + "tarsk", "run", std::string(TARSK_EXAMPLES) + "/" + name + ".tb", frames};
}

const std::vector<std::string> kEnvironment = {"TARSK_CACHE=" TARSK_TEST_CACHE, "TARSK_VIRTUAL_CLOCK_MS=16"};

int countWhere(const Screenshot& shot, const std::function<bool(int r, int g, int b)>& match) {
    int n = 0;
    for (uint32_t p : shot.rgb) n += match(int(p >> 16), int(p >> 8 & 255), int(p & 255)) ? 1 : 0;
    return n;
}

// The example started with more frames than the test waits for, killed once seen.
Screenshot screenshotOf(const std::string& name, const std::function<bool(const Screenshot&)>& ready) {
    tarsk::test::RunningProcess program(runExample(name, "1000000"), kEnvironment);
    Screenshot shot = tarsk::test::awaitScreenshot(ready, [] { usleep(100'000); });
    program.finish(0);
    return shot;
}

TEST(ExamplesOnX11, TheGivenNumberOfFramesEndsEachExample) {
    for (const char* name : {"bounce2d", "cube3d"}) {
        auto r = tarsk::test::runProcess(runExample(name, "30"), kEnvironment);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, "") << name;
    }
}

TEST(ExamplesOnX11, Bounce2DShowsTheBallTheStripesAndTheCaption) {
    auto ball = [](int r, int g, int b) { return r == 255 && g == 210 && b == 0; };
    auto caption = [](int r, int g, int b) { return r == 255 && g == 255 && b == 255; };
    Screenshot shot = screenshotOf("bounce2d", [&](const Screenshot& s) { return countWhere(s, ball) > 1000; });
    ASSERT_FALSE(shot.empty());
    EXPECT_GT(countWhere(shot, ball), 1000);                 // a 48-pixel disc, less its highlight
    EXPECT_LT(countWhere(shot, ball), 48 * 48);
    EXPECT_GT(countWhere(shot, [](int r, int g, int b) { return r == 16 && g == 24 && b == 48; }), 100000);
    EXPECT_GT(countWhere(shot, caption), 200);               // the caption and the highlight
    EXPECT_GT(countWhere(shot, [](int r, int g, int b) { return g == 80 && r >= 40 && b <= 160; }), 20000);
}

TEST(ExamplesOnX11, Cube3DShowsTheTexturedCubeOnTheLitGround) {
    auto orange = [](int r, int g, int b) { return r > 120 && g > 40 && g < r - 40 && b < r / 3; };
    auto cream = [](int r, int g, int b) { return r > 150 && g > 140 && b > 110 && r - b < 60 && r >= g; };
    Screenshot shot = screenshotOf("cube3d", [&](const Screenshot& s) { return countWhere(s, orange) > 1000; });
    ASSERT_FALSE(shot.empty());
    // Both colours of the checker texture, lit: the light and the texture both reach the cube.
    EXPECT_GT(countWhere(shot, orange), 1000);
    EXPECT_GT(countWhere(shot, cream), 1000);
    // The camera's clear colour behind, the green ground below.
    EXPECT_GT(countWhere(shot, [](int r, int g, int b) { return r == 30 && g == 40 && b == 70; }), 20000);
    EXPECT_GT(countWhere(shot, [](int r, int g, int b) { return g > r + 30 && g > b + 20; }), 20000);
}

}  // namespace
