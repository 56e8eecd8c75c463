// The players through Basic programs on the player's sources, on the audio library's
// offline output in step with the virtual clock: opening files by extension, the controls,
// the effects' default records, playlists, CD tracks, and the rendered mix measured.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include "support/measure.h"
#include "support/sound_files.h"
#include "tests/player/rules_program.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

using audio::testing::dominantFrequency;
using audio::testing::tone;
using audio::testing::writeSoundFile;
using audio::testing::FileFormat;

void writeTone(const std::string& path, double hz, double seconds) {
    ASSERT_TRUE(writeSoundFile(path, FileFormat::Wav, tone(hz, seconds)));
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Playback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/kestrova-playback-XXXXXX";
        folder_ = std::string(mkdtemp(pattern)) + "/";
        for (const char* name : {"tone.wav", "a.wav", "b.wav", "c.wav"}) writeTone(folder_ + name, 440, 1.0);
        writeTone(folder_ + "tone2.wav", 440, 2.0);
        writeTone(folder_ + "tone3.wav", 440, 3.0);
        writeText(folder_ + "damaged.mp3", "this is not a sound file, only its name says so\n");
        writeText(folder_ + "truncated.wav", fileText(folder_ + "tone.wav").substr(0, 30));
        for (const char* name : {"model.3ds", "song.aac", "song.ac3"}) writeText(folder_ + name, std::string(4096, '\x55'));
        for (const char* name : {"starter.exe", "starter.com", "starter"}) {
            writeText(folder_ + name, "#!/bin/sh\npwd > \"$(basename \"$0\").ran\"\n");
            chmod((folder_ + name).c_str(), 0755);
        }
    }

    // What the rules program logged for `command`; `record` names the WAV file the mix
    // is written to.
    static std::string run(const std::string& command, const std::string& record = "",
                           const std::vector<std::string>& more = {}) {
        PlayerRig rig({640, 480, 24});
        EXPECT_TRUE(rig.ready());
        if (!rig.ready()) return "";
        std::vector<std::string> environment = programEnvironment();
        environment.push_back("TARSK_AUDIO_OUTPUT=offline");
        environment.push_back("TARSK_CD_IMAGES=" + folder_ + "disc.cue");
        if (!record.empty()) environment.push_back("TARSK_BASS_RECORD=" + record);
        environment.insert(environment.end(), more.begin(), more.end());
        rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_PLAYBACK_PROGRAMS "/playback_rules.tb", command,
                   binaryFolder(), folder_},
                  environment);
        ProcessResult result = rig.program().finish(240000);
        EXPECT_EQ(result.status, 0) << result.err;
        // The players' "Playing: " messages are left out.
        std::istringstream lines(result.out);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Playing: ", 0) != 0) kept += line + "\n";
        return kept;
    }

    static std::string folder_;
};
std::string Playback::folder_;

TEST_F(Playback, SecondsShowAsHoursMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(run("time"),
              "00:00:00.000\n00:00:00.500\n00:00:01.250\n00:01:01.000\n00:59:59.999\n01:02:03.500\n");
}

TEST_F(Playback, ExtensionsDecideWhatOpens) {
    std::string f = folder_;
    EXPECT_EQ(run("open"),
              // Models and these music kinds open nothing.
              "model.3ds 0 0\nsong.aac 0 0\nsong.ac3 0 0\nmissing 0\n"
              // A damaged or cut file: the message, no window.
              "The sound file " + f + "damaged.mp3 could not be opened.\ndamaged.mp3 0 0 1\n"
              "The sound file " + f + "truncated.wav could not be opened.\ntruncated.wav 0 0 1\n"
              // Programs start in their own folder and leave no player.
              "starter.exe 0 ran 1 0\nstarter.com 0 ran 1 0\nstarter 0 ran 1 0\n"
              "tone.wav 1 1 'tone.wav' 1\nlength 1 freq 44100 chans 1\n");
    EXPECT_EQ(fileText(folder_ + "starter.exe.ran"), folder_.substr(0, folder_.size() - 1) + "\n");
}

TEST_F(Playback, EachEffectStartsWithItsDefaultRecord) {
    EXPECT_EQ(run("effects"),
              "echo: 50.0 50.0 500.0 500.0 0.0\n"
              "compression: 0.0 10.0 200.0 -20.0 3.0 4.0\n"
              "distortion: -18.0 15.0 2400.0 2400.0 8000.0\n"
              "chorus: 50.0 10.0 25.0 1.1 1.0 16.0 0.0\n"
              "flanger: 50.0 100.0 -50.0 0.25 1.0 2.0 0.0\n"
              "gargle: 20.0 0.0\n"
              "3d reverb: -1000.0 -100.0 0.0 1.49 0.83 -2602.0 0.007 200.0 0.011 100.0 100.0 5000.0\n"
              "equalizer: 8000.0 12.0 0.0\n"
              "reverb: 0.0 0.0 1000.0 0.001\n"
              // Switched off: the effect is gone from the channel.
              "echo off 0 0\n"
              // A right click on the equalizer's tick: its pop-up, whose sliders set it.
              "popup 300x130 8\n"
              "slider 80.0..16000.0 at 40.0,40.0 200 value 8000.0\n"
              "slider 1.0..36.0 at 40.0,70.0 200 value 12.0\n"
              "slider -15.0..15.0 at 40.0,100.0 200 value 0.0\n"
              "gain 6.0\n");
}

TEST_F(Playback, ControlsFollowAndMoveThePosition) {
    // 40 frames of 16 ms: 0.64 s played, the time text showing the last frame's position;
    // fast-forward stops 1 s before the end of the 3 s tone, rewind 1 s after its start.
    EXPECT_EQ(run("controls"),
              "time 00:00:00.624 played 00:00:00.640\n"
              "progress 208\n"
              "meter lit 1\n"
              "ff 2.0\n"
              "rewind 1.0\n"
              "reverse 1 dir -1.0\n"
              "forward 1\n"
              "paused 3\n"
              "playing 1\n"
              "closed 0 1 1\n");
}

TEST_F(Playback, PlaylistsStepWrapRepeatAndCarryTheirSettings) {
    EXPECT_EQ(run("playlist"),
              "start 1 1 1 selected 1\n"
              // b -> (damaged passed over) c -> a (wrapped) -> b; back: a -> c (wrapped).
              "The sound file " + folder_ + "damaged.mp3 could not be opened.\n"
              "next gadget 3 c.wav 1\n"
              "next gadget 0 a.wav 1\n"
              "next gadget 1 b.wav 1\n"
              "previous gadget 0 a.wav 1\n"
              "previous gadget 3 c.wav 1\n"
              "repeat and random 33333\n"
              "carried 50.0 7.0 22050.0\n"
              "shown 50.0\n"
              "row 1 0\n"
              "after the end 1\n"
              "closed 0 0 1\n");
}

TEST_F(Playback, CdImageTracksPlayAndWrap) {
    audio::testing::writeCdImage(folder_ + "disc.cue", {tone(440, 1.0, 44100, 2), tone(880, 1.0, 44100, 2)});
    EXPECT_EQ(run("cd"), "cd 1 'CD track 2/2' length 1\nplays 1\nnext 0\nwrapped 1\n");
}

// The mix of the offline output at 48000 Hz, mono-mixed.
struct Mix {
    std::vector<float> samples;
    int rate = 48000;
};

Mix readMix(const std::string& path) {
    Mix mix;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (!file) return mix;
    mix.rate = info.samplerate;
    std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    for (size_t i = 0; i + 1 < frames.size(); i += size_t(info.channels)) mix.samples.push_back((frames[i] + frames[i + 1]) / 2);
    return mix;
}

// Seconds from the first to the last sample louder than -40 dB.
double soundingSeconds(const Mix& mix) {
    size_t first = mix.samples.size(), last = 0;
    for (size_t i = 0; i < mix.samples.size(); ++i)
        if (std::fabs(mix.samples[i]) > 0.01f) first = std::min(first, i), last = i;
    return first > last ? 0 : double(last - first) / mix.rate;
}

// 16384 samples from the middle of the sounding part.
std::vector<float> middleOf(const Mix& mix) {
    size_t first = 0;
    while (first < mix.samples.size() && std::fabs(mix.samples[first]) < 0.01f) ++first;
    size_t from = first + size_t(soundingSeconds(mix) * mix.rate / 2);
    if (from + 16384 > mix.samples.size()) return {};
    return {mix.samples.begin() + long(from) - 8192, mix.samples.begin() + long(from) + 8192};
}

TEST_F(Playback, TwoTracksOfAPlaylistJoinWithoutAGap) {
    std::string record = folder_ + "gapless.wav";
    run("gapless", record);
    Mix mix = readMix(record);
    size_t first = 0;
    while (first < mix.samples.size() && std::fabs(mix.samples[first]) < 0.01f) ++first;
    size_t longest = 0, run = 0;
    double sounding = soundingSeconds(mix);
    size_t end = first + size_t(sounding * mix.rate);
    for (size_t i = first; i < end; ++i) {
        run = std::fabs(mix.samples[i]) < 0.01f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    std::cout << "gap between the tracks: " << longest << " frames (" << 1000.0 * longest / mix.rate << " ms)\n";
    // a, b, then a again (the playlist wraps) until the program ends.
    EXPECT_GT(sounding, 2.0);
    // At most one frame of the program (16 ms) passes before the next track starts.
    EXPECT_LE(longest, size_t(mix.rate * 16 / 1000 + 1));
}

TEST_F(Playback, TempoPitchAndFrequencyChangeTheSound) {
    struct Case {
        const char* command;
        double seconds, hertz;
    } cases[] = {{"tempo", 1.0, 440}, {"pitch", 2.0, 880}, {"freq", 4.0, 220}};
    for (const Case& c : cases) {
        std::string record = folder_ + c.command + ".wav";
        run(c.command, record);
        Mix mix = readMix(record);
        double seconds = soundingSeconds(mix), hertz = dominantFrequency(middleOf(mix), mix.rate);
        std::cout << c.command << ": " << seconds << " s, peak " << hertz << " Hz (the file: 2 s of 440 Hz)\n";
        EXPECT_NEAR(seconds, c.seconds, 0.1) << c.command;
        EXPECT_NEAR(hertz, c.hertz, 10) << c.command;
    }
}

TEST_F(Playback, FilesOfEveryKindPlayToTheirEndAndTheNextStarts) {
    // Files of Debian packages (tools/packages/playback.txt); the last wraps to the first.
    // Modules are stepped over with the next button (see the program).
    EXPECT_EQ(run("media"),
              "BeatThee.mp3 sounds 1 cover 1 next 1\n"
              "house_lo.ogg sounds 1 cover 0 next 2\n"
              "lfo_trancegate_whole.flac sounds 1 cover 0 next 3\n"
              "house_lo.wav sounds 1 cover 0 next 4\n"
              "music000.mid sounds 1 cover 0 next 5\n"
              "dali.xm sounds 1 cover 0 next 6\n"
              "gd-giirm.s3m sounds 1 cover 0 next 0\n");
}

TEST_F(Playback, TheMicrophoneIsChosenByNameAndHeardOnceItsVolumeIsRaised) {
    // The capture device is fed a 440 Hz tone (raw float samples, SDL's disk driver).
    std::string input = folder_ + "mic.raw";
    std::vector<float> fed = tone(440, 30).samples;
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(fed.data()), std::streamsize(fed.size() * 4));
    std::string record = folder_ + "mic.wav";
    EXPECT_EQ(run("mic", record,
                  {"TARSK_CAPTURE_DEVICES=Mic Virtual:USB Mic", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=" + input,
                   "SDL_DISKAUDIODELAY=5"}),
              "input 0 Mic Virtual\ninput 1 USB Mic\nfound 1 chosen 1\nwindow 1 150x400\n"
              "meter at 0 0\nmeter at 100 1 volume 100\n");
    Mix mix = readMix(record);
    ASSERT_GT(mix.samples.size(), size_t(mix.rate * 2));
    // Nothing is heard in the first second (volume 0); the tone is heard afterwards.
    std::vector<float> first(mix.samples.begin(), mix.samples.begin() + mix.rate * 9 / 10);
    EXPECT_LT(audio::testing::peak(first, 1), 0.001f);
    std::vector<float> last(mix.samples.end() - 16384, mix.samples.end());
    EXPECT_GT(audio::testing::peak(last, 1), 0.05f);
    // The monitor stream runs in real time and drops what falls behind, which smears the
    // tone a little.
    EXPECT_NEAR(dominantFrequency(last, mix.rate), 440, 25);
}

// Pixels of a region that are neither the stage's clear colour nor black (nothing drawn yet).
int drawnIn(const Screenshot& shot, int left, int top, int right, int bottom) {
    int drawn = 0;
    for (int y = top; y < bottom; y += 2)
        for (int x = left; x < right; x += 2) {
            uint32_t rgb = shot.at(x, y) & 0xFFFFFF;
            drawn += rgb != 0x285AA0 && rgb != 0;
        }
    return drawn;
}

TEST_F(Playback, ThePlayerItsPlaylistPopupAndMicrophoneWindowAreDrawn) {
    PlayerRig rig({1280, 800, 24});
    ASSERT_TRUE(rig.ready());
    std::vector<std::string> environment = programEnvironment();
    for (const char* more : {"TARSK_AUDIO_OUTPUT=offline", "TARSK_CAPTURE_DEVICES=Mic Virtual:USB Mic", "SDL_AUDIODRIVER=disk"})
        environment.push_back(more);
    environment.push_back("SDL_DISKAUDIOFILEIN=" + folder_ + "tone.wav");
    rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_PLAYBACK_PROGRAMS "/playback_rules.tb", "screens",
               binaryFolder(), folder_},
              environment);
    ASSERT_TRUE(rig.program().awaitOutputEnding("ready\n", 120000)) << rig.program().errorSoFar();
    Screenshot shot;
    // The player (600 x 400) in the middle, its playlist window (300 x 400) right of it and
    // the microphone window (150 x 400) at the left.
    EXPECT_TRUE(waitFor("the windows", [&] {
        shot = rig.screenshot();
        return drawnIn(shot, 960, 220, 1240, 580) > 5000 && drawnIn(shot, 50, 210, 180, 590) > 2000 &&
               drawnIn(shot, 350, 210, 930, 590) > 10000;
    }, 60000));
    keepScreenshot(shot, "playback_windows");
    rig.key("Escape");
    EXPECT_EQ(rig.program().finish(60000).status, 0);
}

TEST_F(Playback, TheWebcamWindowShowsTheTestPatternAndNeedsADevice) {
    EXPECT_EQ(run("webcam", "", {"TARSK_WEBCAM_TEST_PATTERN=1"}),
              "window 1\nbars FFFFFF FFFF00 00FFFF 00FF00 FF00FF FF0000 0000FF 000000 frames 1\nclosed 0 on 0\n");
    EXPECT_EQ(run("webcam", "", {"TARSK_VIDEO_DEVICE_FOLDER=" + folder_}), "window 0\n");
}

}  // namespace
}  // namespace tarsk::test
