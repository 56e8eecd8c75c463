// The input sampler's key half and the frame timing on the virtual clock: a held key
// clicks at once, again after 500 ms and then every 50 ms (at 16 ms frames: after 512,
// then every 64); Shift and Caps Lock upper-case; frame times and their means are exact.
// At five frames a second, keys tapped between two frames are clicked all the same.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/player/player_rig.h"

namespace tarsk::test {
namespace {

TEST(PlayerInput, KeyRepeatShiftAndFrameTiming) {
    PlayerRig rig({320, 240, 24});
    ASSERT_TRUE(rig.ready());
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_PLAYER_PROGRAMS "/keys_and_timing.tb"},
              {"TARSK_VIRTUAL_CLOCK_MS=16", "TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH});
    ASSERT_TRUE(rig.program().awaitOutputEnding("frame 16.0 fps 62.5 avg 62.5 14.75\n", 60000)) << rig.program().outputSoFar();
    rig.focus(" ");
    rig.key("a", 1500);
    rig.key("shift+b");
    rig.key("Caps_Lock");
    rig.key("c");
    rig.key("shift+d");
    rig.key("Caps_Lock");
    rig.key("e");
    rig.key("q");
    ProcessResult result = rig.program().finish(60000);
    ASSERT_EQ(result.status, 0) << result.err;

    std::istringstream lines(result.out);
    std::string line;
    std::vector<std::string> frames;
    std::vector<int> aTimes;
    std::vector<std::string> others;
    while (std::getline(lines, line)) {
        if (line.starts_with("frame ")) frames.push_back(line);
        else if (line.starts_with("click a ")) aTimes.push_back(std::stoi(line.substr(8)));
        else others.push_back(line);
    }
    // The first frame counts 1 ms; then 16 ms frames; the means run over 10 and 100 frames.
    ASSERT_GE(frames.size(), 3u) << result.out;
    EXPECT_EQ(frames[0], "frame 1.0 fps 1000.0 avg 1000.0 1.0");
    EXPECT_EQ(frames[1], "frame 16.0 fps 62.5 avg 531.25 8.5");
    EXPECT_EQ(frames[2], "frame 16.0 fps 62.5 avg 62.5 14.75") << "the fps mean holds 10 frames, the frame-time mean 100";
    ASSERT_GE(aTimes.size(), 4u) << result.out;
    EXPECT_EQ(aTimes[1] - aTimes[0], 512);
    for (size_t i = 2; i < aTimes.size(); ++i) EXPECT_EQ(aTimes[i] - aTimes[i - 1], 64) << i;
    // Shift, Caps Lock, and both give capitals; Caps Lock off again gives small letters.
    auto typed = [&others](const std::string& key) {
        for (const std::string& other : others)
            if (other.starts_with("click " + key + " ") || other.starts_with("click2 " + key + " ")) return true;
        return false;
    };
    EXPECT_TRUE(typed("B")) << result.out;
    EXPECT_TRUE(typed("C")) << result.out;
    EXPECT_TRUE(typed("D")) << result.out;
    EXPECT_TRUE(typed("e")) << result.out;
}

// Lines of `output` that start with `prefix`.
int linesStartingWith(const std::string& output, const std::string& prefix) {
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.starts_with(prefix);
    return count;
}

TEST(PlayerInput, KeysTappedBetweenSlowFramesAreClicked) {
    PlayerRig rig({320, 240, 24});
    ASSERT_TRUE(rig.ready());
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_PLAYER_PROGRAMS "/keys_and_timing.tb"},
              {"TARSK_SLOW_FRAMES_MS=200", "TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH});
    ASSERT_TRUE(rig.program().awaitOutputEnding("\n", 60000)) << rig.program().outputSoFar();
    rig.focus(" ");
    // Each tap waits for its click, so that the two taps of "a" fall between different frames.
    auto tapAndAwait = [&rig](const std::string& key, const std::string& click, int count) {
        rig.tap(key);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (linesStartingWith(rig.program().outputSoFar(), click) < count) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    EXPECT_TRUE(tapAndAwait("a", "click a ", 1)) << rig.program().outputSoFar();
    EXPECT_TRUE(tapAndAwait("a", "click a ", 2)) << rig.program().outputSoFar();
    EXPECT_TRUE(tapAndAwait("shift+b", "click2 B ", 1)) << rig.program().outputSoFar();
    rig.tap("q");
    ProcessResult result = rig.program().finish(30000);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(linesStartingWith(result.out, "click a "), 2) << result.out;
}

}  // namespace
}  // namespace tarsk::test
