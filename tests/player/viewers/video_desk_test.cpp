// The video viewer on the desk of viewer_desk.tb (1280 x 800, real clock, the audio
// library's null output, whose channels keep their latest output for the desk to hear): clips made here by the ffmpeg tool,
// one served over HTTP, damaged ones, and Debian's clips, one after another in one desk;
// the last stays on screen to be looked at.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "tests/player/player_rig.h"
#include "tests/support/free_port.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kDebianClips = {
    "/usr/lib/python3/dist-packages/imageio/resources/images/realshort.mp4",
    "/usr/share/gem/examples/data/homer.avi", "/usr/share/gem/examples/data/anim-1.mov",
    "/usr/share/gem/examples/data/alea.mpg"};

void ffmpeg(const std::string& arguments) {
    std::string command = "ffmpeg -nostdin -loglevel error -y " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The zoom rules on a rectangle of the used part of the texture (0..1): each edge towards
// the point (fractions of the quad) to 0.9 of its distance per step forward, 1.25 back;
// then moved inside, and all of it shown when larger.
struct Rect {
    double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    void zoom(double x, double y, int steps) {
        double pu = u0 + x * (u1 - u0), pv = v0 + y * (v1 - v0);
        double factor = std::pow(steps > 0 ? 0.9 : 1.25, std::abs(steps));
        u0 = pu + (u0 - pu) * factor, u1 = pu + (u1 - pu) * factor;
        v0 = pv + (v0 - pv) * factor, v1 = pv + (v1 - pv) * factor;
        if (u0 < 0) u1 -= u0, u0 = 0;
        if (v0 < 0) v1 -= v0, v0 = 0;
        if (u1 > 1) u0 -= u1 - 1, u1 = 1;
        if (v1 > 1) v0 -= v1 - 1, v1 = 1;
        if (u0 < 0) u0 = 0, u1 = 1;
        if (v0 < 0) v0 = 0, v1 = 1;
    }
};

void expectRect(const std::string& logged, const Rect& expected) {
    double got[4];
    ASSERT_EQ(std::sscanf(logged.c_str(), "zoomed %lf,%lf,%lf,%lf", &got[0], &got[1], &got[2], &got[3]), 4) << logged;
    double want[4] = {expected.u0, expected.v0, expected.u1, expected.v1};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 0.002) << logged << " edge " << i;
}

class VideoDesk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("video-desk-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::string bars = "color=red:s=180x576:r=25:d=4[a];color=lime:s=180x576:r=25:d=4[b];"
                           "color=blue:s=180x576:r=25:d=4[c];color=white:s=180x576:r=25:d=4[d];"
                           "[a][b][c][d]hstack=4[v];sine=frequency=440:duration=4,aformat=channel_layouts=stereo[s]";
        ffmpeg("-filter_complex '" + bars + "' -map '[v]' -map '[s]' -c:v mpeg4 -q:v 2 -pix_fmt yuv420p -c:a aac '" +
               folder_ + "/bars.mp4'");
        // Served with its index first: the test server answers no range requests.
        ffmpeg("-i '" + folder_ + "/bars.mp4' -c copy -movflags +faststart '" + folder_ + "/served.mp4'");
        fs::copy_file(folder_ + "/bars.mp4", folder_ + "/shown.mp4");
        std::ofstream(folder_ + "/tracks.srt") << "1\n00:00:00,000 --> 00:00:03,000\nhello\n";
        ffmpeg("-f lavfi -i testsrc=s=320x240:r=25:d=4 -f lavfi -i sine=frequency=440:duration=4 "
               "-f lavfi -i sine=frequency=880:duration=4 -i '" + folder_ + "/tracks.srt' -map 0 -map 1 -map 2 -map 3 "
               "-c:v mpeg4 -c:a aac -ac 2 -c:s srt -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra '" +
               folder_ + "/tracks.mkv'");
        fs::remove(folder_ + "/tracks.srt");  // the video library would load it beside the clip
        std::ifstream clip(folder_ + "/bars.mp4", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(clip)), std::istreambuf_iterator<char>());
        std::ofstream(folder_ + "/truncated.mp4", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 3));
        std::string noise(65536, '\0');
        std::mt19937 random(7);
        for (char& c : noise) c = char(random());
        std::ofstream(folder_ + "/noise.avi", std::ios::binary) << noise;

        port_ = freePort();
        server_ = std::make_unique<RunningProcess>(std::vector<std::string>{
            "/usr/bin/python3", "-m", "http.server", std::to_string(port_), "--bind", "127.0.0.1", "--directory", folder_});
        served_ = "http://127.0.0.1:" + std::to_string(port_) + "/served.mp4";
        waitFor("the web server", [] { return runProcess({"/usr/bin/python3", "-c",
            "import urllib.request,sys; urllib.request.urlopen(sys.argv[1])", served_}).status == 0; }, 20000);

        std::ofstream list(folder_ + "/files.txt");
        list << folder_ << "/bars.mp4\n" << folder_ << "/tracks.mkv\n" << served_ << "\n";
        list << folder_ << "/truncated.mp4\n" << folder_ << "/noise.avi\n";
        for (auto& clip : kDebianClips) list << clip << "\n";
        list << folder_ << "/shown.mp4\n";
        list.close();

        rig_ = std::make_unique<PlayerRig>(RigOptions{1280, 800, 24});
        if (!rig_->ready()) return;
        rig_->start({binaryFolder() + "tarsk", "run", "--debug", TARSK_VIEWER_PROGRAMS "/viewer_desk.tb",
                     binaryFolder() + " " + folder_ + "/files.txt"},
                    {"TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH, "TARSK_AUDIO_OUTPUT=null"});
        started_ = bool(waitFor("the desk to be ready", [] {
            return rig_->program().outputSoFar().find("ready\n") != std::string::npos || rig_->program().ended();
        }, 600000)) && !rig_->program().ended();
        std::istringstream lines(rig_->program().outputSoFar());
        for (std::string line; std::getline(lines, line);) {
            size_t space = line.find(' ', line.find(' ') + 1);
            if (space != std::string::npos) log_[line.substr(0, space)].push_back(line.substr(space + 1));
        }
    }
    static void TearDownTestSuite() {
        if (rig_ && rig_->ready() && !rig_->program().ended()) rig_->stop();
        rig_.reset();
        server_.reset();
        fs::remove_all(folder_);
    }
    void SetUp() override {
        ASSERT_TRUE(rig_->ready());
        ASSERT_TRUE(started_) << rig_->program().outputSoFar() << rig_->program().errorSoFar();
    }
    // The lines logged for the video NAME starting with `start`.
    static std::vector<std::string> logged(const std::string& name, const std::string& start) {
        std::vector<std::string> found;
        for (auto& line : log_["video " + name])
            if (line.starts_with(start)) found.push_back(line);
        return found;
    }
    static std::string first(const std::string& name, const std::string& start) {
        auto found = logged(name, start);
        return found.empty() ? "(nothing)" : found[0];
    }

    static inline std::string folder_, served_;
    static inline uint16_t port_ = 0;
    static inline std::unique_ptr<RunningProcess> server_;
    static inline std::unique_ptr<PlayerRig> rig_;
    static inline bool started_ = false;
    static inline std::map<std::string, std::vector<std::string>> log_;
};

TEST_F(VideoDesk, RealSizeFitsTheQuadAndTheWheelZoomKeepsThePictureInside) {
    // 720 x 576 fits 580 x 360 as 450 x 360, centred 200 pixels down the 600-wide window.
    EXPECT_TRUE(first("bars.mp4", "real ").starts_with("real 720x576 quad 75,20,450,360 ")) << first("bars.mp4", "real ");
    auto zooms = logged("bars.mp4", "zoomed ");
    ASSERT_EQ(zooms.size(), 3u);
    Rect rect;
    rect.zoom(0.25, 0.5, 3);
    expectRect(zooms[0], rect);
    rect.zoom(0.9, 0.9, -1);  // reaches past the left and top: moved right and down
    expectRect(zooms[1], rect);
    EXPECT_EQ(rect.u0, 0);
    rect.zoom(0.9, 0.9, -2);  // larger than the picture: all of it
    expectRect(zooms[2], rect);
    EXPECT_EQ(rect.u1 - rect.u0, 1);
}

TEST_F(VideoDesk, SoundOfTheVideoPlaysThroughItsChannel) {
    EXPECT_EQ(logged("bars.mp4", "heard ").size(), 1u) << first("bars.mp4", "heard");
    EXPECT_EQ(first("bars.mp4", "heard "), "heard 440");
}

TEST_F(VideoDesk, TwoAudioTracksAndASubtitleGiveBothMenusAndTheSecondTrackIsHeard) {
    std::string menus = first("tracks.mkv", "menus ");
    // The library's lists start with its "disable" entry.
    EXPECT_TRUE(menus.starts_with("menus 1 ")) << menus;
    EXPECT_EQ(std::count(menus.begin(), menus.end(), '|'), 3) << menus;  // 3 audio entries, 2 subtitle entries
    EXPECT_NE(menus.find(";1 "), std::string::npos) << menus;
    EXPECT_EQ(logged("tracks.mkv", "track 3 ").size(), 1u);
    // Only the second track is at 880 Hz.
    EXPECT_EQ(logged("tracks.mkv", "heard 880").size(), 1u) << first("tracks.mkv", "heard");
}

TEST_F(VideoDesk, ClipsPlayToTheirEndAndDamagedOnesLeaveAWindowWithoutPicture) {
    for (auto& clip : kDebianClips) {
        std::string name = fs::path(clip).filename();
        EXPECT_EQ(logged(name, "ended ").size(), 1u) << name << ": " << first(name, "");
    }
    EXPECT_TRUE(first("served.mp4", "real ").starts_with("real 720x576 ")) << first("served.mp4", "");
    EXPECT_EQ(logged("served.mp4", "ended ").size(), 1u);
    EXPECT_TRUE(first("noise.avi", "").starts_with("no picture")) << first("noise.avi", "");
    // A truncated clip plays what it holds, or shows nothing; the desk goes on either way.
    EXPECT_EQ(logged("truncated.mp4", "ended ").size() + logged("truncated.mp4", "no picture").size(), 1u);
}

TEST_F(VideoDesk, LastVideoShowsItsBarsInPlaceWithItsControls) {
    // The window (600 x 400) is centred: the quad (75, 20, 450 x 360) spans screen x 415..865.
    const uint32_t bars[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    auto near = [](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 48) return false;
        return true;
    };
    Screenshot shot = awaitScreenshot([&](const Screenshot& s) { return near(s.at(471, 400), bars[0]); },
                                      [] { usleep(100000); });
    keepScreenshot(shot, "video_desk_bars");
    for (int bar = 0; bar < 4; ++bar) {
        int x = 415 + 450 * (2 * bar + 1) / 8;
        EXPECT_TRUE(near(shot.at(x, 400), bars[bar])) << "bar " << bar << " at " << x << " is " << std::hex << shot.at(x, 400);
    }
}

}  // namespace
}  // namespace tarsk::test
