// The microphone functions: recording from a stand-in device that SDL's disk driver
// feeds from a file, the samples for friends, the microphone thread and the monitor stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bass.h"
#include "kestrova.h"
#include "low_bank.h"
#include "support/sound_files.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

// Recorded as 16-bit, sample i of the fed ramp is round(i % 1000 / 2000 * 32768).
constexpr int kStep = 16;  // 0.0005 of full scale, 16.4 after rounding

// True when the samples go up by the ramp's step (16 or 17), or wrap to its start.
bool continuesRamp(int16_t before, int16_t after) {
    int difference = after - before;
    return difference == kStep || difference == kStep + 1 || (after <= kStep && before >= 16300);
}

size_t longestRampRun(const std::vector<int16_t>& samples) {
    size_t longest = 0, run = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        run = continuesRamp(samples[i - 1], samples[i]) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

class Microphone : public ::testing::Test {
protected:
    void SetUp() override {
        dir = audio::testing::scratchDirectory("microphone");
        std::string input = dir + "/mic.raw";
        std::vector<float> ramp(44100 * 30);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 1000) / 2000.0f;
        std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(ramp.data()), std::streamsize(ramp.size() * 4));
        setenv("TARSK_AUDIO_OUTPUT", "offline", 1);
        setenv("TARSK_CAPTURE_DEVICES", "Mic Virtual:USB Mic", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "5", 1);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }
    void TearDown() override {
        KV_Mic_End_Thread();
        BASS_RecordFree();
        BASS_Free();
        unsetenv("TARSK_CAPTURE_DEVICES");
        unsetenv("SDL_AUDIODRIVER");
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

TEST_F(Microphone, RecordedSoundReachesTheMonitorStreamAndFriends) {
    BASS_DEVICEINFO device{};
    ASSERT_TRUE(BASS_RecordGetDeviceInfo(0, &device));
    EXPECT_STREQ(device.name, "Mic Virtual");
    ASSERT_TRUE(BASS_RecordGetDeviceInfo(1, &device));
    EXPECT_STREQ(device.name, "USB Mic");
    EXPECT_FALSE(BASS_RecordGetDeviceInfo(2, &device));
    ASSERT_TRUE(BASS_RecordInit(1));

    LowBank recording(131072), forFriends(131072);
    EXPECT_EQ(KVBASS_SetCallbackBank(0), 0);
    ASSERT_EQ(KVBASS_SetCallbackBank(recording.handle()), 1);
    ASSERT_NE(KVBASS_RecordStart(44100, 1, 0x600000), 0) << BASS_ErrorGetCode();
    int32_t monitor = KVBASS_StreamCreate(44100, 1, 0x200000);  // 16-bit mono, decoding
    ASSERT_NE(monitor, 0);

    // Samples for friends flow from the start; they begin after the record header and
    // type, and none is lost between one grab and the next.
    std::memset(forFriends.bytes(), 0xEE, 5);
    std::vector<int16_t> grabbed;
    EXPECT_TRUE(waitFor("8000 samples for friends", [&] {
        int32_t bytes = KVBASS_GrabMicSample(forFriends.handle());
        auto* samples = reinterpret_cast<const int16_t*>(forFriends.bytes() + 5);
        grabbed.insert(grabbed.end(), samples, samples + bytes / 2);
        return grabbed.size() >= 8000;
    }, 10000));
    EXPECT_EQ(longestRampRun(grabbed), grabbed.size() - 1);
    EXPECT_EQ(forFriends.intAt(0), int32_t(0xEEEEEEEE));
    EXPECT_EQ(forFriends.bytes()[4], 0xEE);

    // The monitor stream is silent until the microphone thread runs, and never ends.
    std::vector<int16_t> heard(2048, 1);
    ASSERT_EQ(BASS_ChannelGetData(DWORD(monitor), heard.data(), 4096), 4096u);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 0), 2048);
    EXPECT_EQ(KV_Mic_Thread_Init(0), 0);
    ASSERT_EQ(KV_Mic_Thread_Init(recording.handle()), 1);
    EXPECT_EQ(KV_Mic_Thread_Init(recording.handle()), 0);
    heard.clear();
    EXPECT_TRUE(waitFor("the ramp on the monitor stream", [&] {
        std::vector<int16_t> block(2048);
        EXPECT_EQ(BASS_ChannelGetData(DWORD(monitor), block.data(), 4096), 4096u);
        heard.insert(heard.end(), block.begin(), block.end());
        return longestRampRun(heard) >= 2000;
    }, 10000));

    // The monitor falls at most a quarter second behind: what it did not take is dropped.
    size_t later = 0;
    EXPECT_TRUE(waitFor("a second more of recording", [&] {
        later += size_t(KVBASS_GrabMicSample(forFriends.handle()) / 2);
        return later >= 44100;
    }, 10000));
    std::vector<int16_t> behind(32768, 1);
    ASSERT_EQ(BASS_ChannelGetData(DWORD(monitor), behind.data(), 65536), 65536u);
    auto lastSound = std::find_if(behind.rbegin(), behind.rend(), [](int16_t v) { return v != 0; });
    EXPECT_LE(behind.rend() - lastSound, 11025);
    EXPECT_GT(behind.rend() - lastSound, 1000);

    // A bank for two samples gets at most two, and nothing past them.
    LowBank small(9);
    small.bytes()[9] = 0x5A;
    EXPECT_TRUE(waitFor("two samples", [&] { return KVBASS_GrabMicSample(small.handle()) == 4; }, 10000));
    EXPECT_EQ(small.bytes()[9], 0x5A);

    ASSERT_EQ(KV_Mic_End_Thread(), 1);
    EXPECT_EQ(KV_Mic_End_Thread(), 0);
    ASSERT_TRUE(BASS_RecordFree());
    ASSERT_EQ(KVBASS_ResetMicTCPBuffer(), 1);
    EXPECT_EQ(KVBASS_GrabMicSample(forFriends.handle()), 0);
    LowBank tooSmall(6);
    for (int32_t bank : {0, tooSmall.handle()}) EXPECT_EQ(KVBASS_GrabMicSample(bank), 0);
    EXPECT_EQ(KVBASS_FreeMicSamples(), 1);
}

}  // namespace
}  // namespace tarsk::test
