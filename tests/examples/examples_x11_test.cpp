// The 2D, sprite, 3D, movie and picking examples on an X server of their own: the 2D and 3D
// ones run a given number of frames to their end, the movie one to its movie's end,
// screenshots show what each draws, and the picking one answers the pointer and the button
// of an outside input tool and ends on Escape.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
    ASSERT_EQ(chdir(TARSK_EXAMPLES), 0);  // sprites2d finds its pictures from there
    for (const char* name : {"bounce2d", "cube3d", "sprites2d"}) {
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

TEST(ExamplesOnX11, Sprites2DShowsMaskedSpritesOverTilesAndTheirCollision) {
    ASSERT_EQ(chdir(TARSK_EXAMPLES), 0);
    auto bar = [](int r, int g, int b) { return r == 220 && g == 30 && b == 30; };
    Screenshot shot = screenshotOf("sprites2d", [&](const Screenshot& s) { return countWhere(s, bar) > 20000; });
    ASSERT_FALSE(shot.empty());
    // The collision bar under the two tile colours, the yellow of both sprites (a 28-pixel
    // disc and its copy scaled to 56), and no magenta: the cells' background is masked.
    EXPECT_GT(countWhere(shot, bar), 20000);
    EXPECT_GT(countWhere(shot, [](int r, int g, int b) { return r == 30 && g == 90 && b == 60; }), 100000);
    EXPECT_GT(countWhere(shot, [](int r, int g, int b) { return r == 40 && g == 120 && b == 80; }), 100000);
    int yellow = countWhere(shot, [](int r, int g, int b) { return r == 255 && g == 210 && b == 0; });
    EXPECT_GT(yellow, 2000);
    EXPECT_LT(yellow, 28 * 28 + 56 * 56);
    EXPECT_EQ(countWhere(shot, [](int r, int g, int b) { return r == 255 && g == 0 && b == 255; }), 0);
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

TEST(ExamplesOnX11, Skinned3DBendsTheCharacterDifferentlyAtThreeAnimationTimes) {
    auto body = [](int r, int g, int b) { return r > 90 && std::abs(r - g) < 24 && std::abs(g - b) < 32; };
    std::vector<std::vector<bool>> shapes;
    for (const char* time : {"2000", "7000", "12000"}) {
        tarsk::test::RunningProcess program(runExample("skinned3d", std::string("1000000 ") + time), kEnvironment);
        Screenshot shot = tarsk::test::awaitScreenshot([&](const Screenshot& s) { return countWhere(s, body) > 2000; },
                                                       [] { usleep(100'000); });
        program.finish(0);
        ASSERT_GT(countWhere(shot, body), 2000) << "no character at time " << time;
        std::vector<bool>& shape = shapes.emplace_back();
        for (uint32_t p : shot.rgb) shape.push_back(body(int(p >> 16), int(p >> 8 & 255), int(p & 255)));
    }
    // The skin follows the bones: each pose covers pixels the others do not.
    for (size_t a = 0; a < shapes.size(); ++a)
        for (size_t b = a + 1; b < shapes.size(); ++b) {
            int differ = 0;
            for (size_t i = 0; i < shapes[a].size() && i < shapes[b].size(); ++i) differ += shapes[a][i] != shapes[b][i];
            EXPECT_GT(differ, 2000) << a << " " << b;
        }
}

// A colour-bar movie made by the ffmpeg tool, `seconds` long, in the test cache.
std::string barsMovie(int seconds) {
    std::filesystem::create_directories(TARSK_TEST_CACHE);
    std::string path = std::string(TARSK_TEST_CACHE) + "/bars-" + std::to_string(seconds) + ".mkv";
    std::string command = "ffmpeg -nostdin -y -loglevel error -f lavfi -i smptebars=size=160x120:rate=25:duration=" +
                          std::to_string(seconds) + " -c:v libx264 -pix_fmt yuv420p " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

TEST(ExamplesOnX11, Movie3DShowsTheMovieOnTheTurningSquareAndEndsWithIt) {
    auto yellow = [](int r, int g, int b) { return r > 150 && g > 150 && b < 60; };
    auto cyan = [](int r, int g, int b) { return r < 60 && g > 150 && b > 150; };
    auto magenta = [](int r, int g, int b) { return r > 150 && g < 60 && b > 150; };
    Screenshot shot;
    {
        tarsk::test::RunningProcess program(runExample("movie3d", barsMovie(20)), kEnvironment);
        shot = tarsk::test::awaitScreenshot([&](const Screenshot& s) { return countWhere(s, cyan) > 2000; },
                                            [] { usleep(100'000); });
        program.finish(0);
    }
    ASSERT_FALSE(shot.empty());
    // The movie's bars on the square, the camera's clear colour around it.
    EXPECT_GT(countWhere(shot, yellow), 2000);
    EXPECT_GT(countWhere(shot, cyan), 2000);
    EXPECT_GT(countWhere(shot, magenta), 2000);
    EXPECT_GT(countWhere(shot, [](int r, int g, int b) { return r == 20 && g == 20 && b == 30; }), 50000);
    // A short movie ends the program.
    auto r = tarsk::test::runProcess(runExample("movie3d", barsMovie(1)), kEnvironment);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

int xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()); }

TEST(ExamplesOnX11, Pick3DTurnsTheShapeUnderThePointerRedAndMarksItWhereClicked) {
    tarsk::test::RunningProcess program(
        {tarsk::test::binaryFolder() + "tarsk", "run", std::string(TARSK_EXAMPLES) + "/pick3d.tb"}, kEnvironment);
    auto grey = [](int r, int g, int b) { return r == g && g == b && r > 60; };
    auto red = [](int r, int g, int b) { return r > 80 && g < r / 3 && b < r / 3; };
    auto yellow = [](int r, int g, int b) { return r > 120 && g > r / 2 && b < r / 4; };
    tarsk::test::ProcessResult search = tarsk::test::runProcess(
        {"/usr/bin/timeout", "60", "/usr/bin/xdotool", "search", "--sync", "--name", "^Tarsk picking$"});
    std::string window = search.out.substr(0, search.out.find('\n'));
    ASSERT_FALSE(window.empty()) << search.err;
    ASSERT_EQ(xdotool("windowfocus --sync " + window), 0);

    // Over the sky nothing is picked: three grey shapes on the floor.
    ASSERT_EQ(xdotool("mousemove --window " + window + " 10 10"), 0);
    Screenshot shot = tarsk::test::awaitScreenshot(
        [&](const Screenshot& s) { return countWhere(s, grey) > 3000 && countWhere(s, red) == 0; },
        [] { usleep(100'000); });
    EXPECT_GT(countWhere(shot, grey), 3000) << "the three shapes never showed";
    EXPECT_EQ(countWhere(shot, red), 0);

    // The sphere stands in the middle, a little below the centre of the 640x480 window.
    ASSERT_EQ(xdotool("mousemove --window " + window + " 320 250"), 0);
    shot = tarsk::test::awaitScreenshot([&](const Screenshot& s) { return countWhere(s, red) > 1000; },
                                        [] { usleep(100'000); });
    EXPECT_GT(countWhere(shot, red), 1000) << "the picked sphere did not turn red";
    ASSERT_EQ(xdotool("click 1"), 0);
    shot = tarsk::test::awaitScreenshot([&](const Screenshot& s) { return countWhere(s, yellow) > 20; },
                                        [] { usleep(100'000); });
    EXPECT_GT(countWhere(shot, yellow), 20) << "no marker where the click picked";

    ASSERT_EQ(xdotool("key Escape"), 0);
    tarsk::test::ProcessResult end = program.finish(30000);
    EXPECT_EQ(end.status, 0) << end.err;
}

}  // namespace
