// The video wrapper on clips the ffmpeg tool makes: frames into the program's buffers at
// the size asked for, the sound into a push stream of the audio library, damaged clips
// ending without a frame, a clip served over HTTP, and the plug-in check.
#include <arpa/inet.h>
#include <bass.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kestrova.h"
#include "tests/kestrova_lib/pixel_canvas.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

// States as vlc_media_player_get_state reports them, for the states these tests wait on.
enum PlayerState { kPlaying = 3, kStopped = 5, kEnded = 6, kError = 7 };

// Four vertical bars of 16 × 48 pixels, left to right.
constexpr uint32_t kBars[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// Each colour channel may be off by up to 40 to allow for lossy compression, but alpha must be
// exactly 0xFF.
bool near(uint32_t argb, uint32_t rgb) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((argb >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 40) return false;
    return (argb >> 24) == 0xFF;
}

class Video : public ::testing::Test {
protected:
    static inline fs::path folder;
    static inline uint32_t sound = 0;

    static void SetUpTestSuite() {
        // The folder is named after the process id, so runs at the same time each get their own.
        folder = fs::temp_directory_path() / ("kestrova_video_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The clip is four 16 × 48 bars side by side, 64 × 48 in all, one second at 10 frames per
        // second, with a 440 Hz stereo tone. The truncated copy keeps the first third of its
        // bytes. The noise file uses seed 7, so it is the same on every run.
        std::string bars = "color=red:s=16x48:r=10:d=1[a];color=lime:s=16x48:r=10:d=1[b];"
                           "color=blue:s=16x48:r=10:d=1[c];color=white:s=16x48:r=10:d=1[d];"
                           "[a][b][c][d]hstack=4[v];sine=frequency=440:duration=1,aformat=channel_layouts=stereo[s]";
        std::string command = "ffmpeg -nostdin -loglevel error -y -filter_complex '" + bars +
                              "' -map '[v]' -map '[s]' -c:v mpeg4 -q:v 2 -pix_fmt yuv420p -c:a aac '" +
                              (folder / "bars.mp4").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream clip(folder / "bars.mp4", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(clip)), std::istreambuf_iterator<char>());
        std::ofstream(folder / "truncated.mp4", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 3));
        std::string noise(4096, '\0');
        std::mt19937 random(7);
        for (char& c : noise) c = char(random());
        std::ofstream(folder / "noise.mp4", std::ios::binary) << noise;
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        ASSERT_EQ(vlc_init(), 1);
    }

    static void TearDownTestSuite() {
        vlc_end();
        BASS_Free();
        fs::remove_all(folder);
    }

    // A player for the path or location, its frames going to three canvases of w × h.
    static int32_t openPlayer(const std::string& where, int32_t w, int32_t h) {
        // Slot 0 means no free slot. Opening media must return the same slot as the player.
        int32_t slot = vlc_get_free_index();
        EXPECT_NE(slot, 0);
        int32_t player = where.starts_with("http:") ? vlc_media_new_location(slot, where.c_str())
                                                    : vlc_media_new_path(slot, where.c_str());
        EXPECT_EQ(player, slot);
        prepareFrames(player, w, h);
        return player;
    }

    static void prepareFrames(int32_t player, int32_t w, int32_t h) {
        resetCanvas(w, h, 0, 3);
        // Order matters: the format fixes the pitch of 4 bytes per pixel before the three canvases
        // are set and the callbacks installed.
        EXPECT_EQ(vlc_video_set_format(player, w, h, 0), 1);
        EXPECT_EQ(vlc_get_buffer_pitch(player), w * 4);
        EXPECT_EQ(vlc_set_buffers(player, kCanvasBuffer, kCanvasBuffer + 1, kCanvasBuffer + 2), 1);
        EXPECT_EQ(vlc_init_callbacks(player), 1);
    }

    // Waits for a new frame and takes it; the canvas it went to.
    static int32_t nextFrame(int32_t player) {
        // Render state 1 marks a new frame. vlc_get_buffer(3) gives the index of the shown buffer,
        // 0 to 2, and asking with that index gives its canvas.
        EXPECT_TRUE(waitFor("a decoded frame", [&] { return vlc_get_render_state(player) == 1; }, 10000));
        EXPECT_EQ(vlc_rotate_buffers(player), 1);
        int32_t shown = vlc_get_buffer(3, player);
        EXPECT_TRUE(shown >= 0 && shown <= 2);
        return vlc_get_buffer(shown, player);
    }

    static void expectBars(int32_t canvas, int32_t w, int32_t h) {
        for (int bar = 0; bar < 4; ++bar) {
            // Samples the centre of each bar: at width 64 that is x = 8, 24, 40 and 56; at width
            // 16 it is 2, 6, 10 and 14.
            int32_t x = w * (2 * bar + 1) / 8, y = h / 2;
            EXPECT_TRUE(near(canvasPixel(x, y, canvas), kBars[bar]))
                << "bar " << bar << " at " << x << "," << y << " is " << std::hex << canvasPixel(x, y, canvas);
        }
    }
};

TEST_F(Video, FramesFillTheBuffersFirstScaledThenAtTheRealSizeAndTheSoundReachesThePushStream) {
    // A decode-only push stream is never played, so BASS_ChannelGetData reads back exactly what
    // the wrapper pushed.
    HSTREAM push = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE, STREAMPROC_PUSH, nullptr);
    ASSERT_NE(push, 0u);
    int32_t player = openPlayer((folder / "bars.mp4").string(), 16, 16);
    ASSERT_EQ(vlc_media_setup_audio(player, int32_t(push)), 1);
    ASSERT_EQ(vlc_media_player_play(player), 1);
    expectBars(nextFrame(player), 16, 16);
    // Width × 1000 + height reports the clip's own 64 × 48, while frames were scaled to 16 × 16.
    EXPECT_EQ(vlc_video_get_width(player) * 1000 + vlc_video_get_height(player), 64048);

    ASSERT_EQ(vlc_media_player_stop(player), 1);  // the real size, as the player does
    prepareFrames(player, 64, 48);
    ASSERT_EQ(vlc_media_player_play(player), 1);
    expectBars(nextFrame(player), 64, 48);
    EXPECT_TRUE(waitFor("the clip's end", [&] { return vlc_media_player_get_state(player) == kEnded; }, 10000));
    EXPECT_GE(vlc_get_time(0, player), 0);

    // This holds one second of 16-bit stereo; the size asked for is in bytes, hence × 2. A peak
    // above 2000 shows the tone got through.
    std::vector<int16_t> samples(44100 * 2);
    DWORD got = BASS_ChannelGetData(push, samples.data(), DWORD(samples.size() * 2));
    ASSERT_NE(got, DWORD(-1));
    int16_t loudest = 0;
    for (size_t i = 0; i < got / 2; ++i) loudest = std::max<int16_t>(loudest, int16_t(std::abs(samples[i])));
    EXPECT_GT(loudest, 2000) << got << " bytes of sound";
    EXPECT_EQ(vlc_media_player_release(player), 1);
    EXPECT_EQ(vlc_media_player_get_state(player), -1);
    BASS_StreamFree(push);
}

TEST_F(Video, DamagedClipsEndWithoutAFrame) {
    // missing.mp4 is never created. Each clip must reach an ending state without ever raising
    // render state 1.
    for (const char* name : {"truncated.mp4", "noise.mp4", "missing.mp4"}) {
        int32_t player = openPlayer((folder / name).string(), 16, 16);
        vlc_media_player_play(player);
        EXPECT_TRUE(waitFor(std::string("the end of ") + name, [&] {
            int32_t state = vlc_media_player_get_state(player);
            return state == kEnded || state == kError || state == kStopped;
        }, 10000));
        EXPECT_EQ(vlc_get_render_state(player), 0) << name;
        EXPECT_EQ(vlc_media_player_release(player), 1);
    }
}

int freePort() {
    // Binding to port 0 lets the system pick a free loopback port, which getsockname then reads
    // back.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

TEST_F(Video, ClipServedOverHttpOpensAsANetworkLocation) {
    int port = freePort();
    RunningProcess server({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                           "--directory", folder.string()});
    // The server is ready once a TCP connect to its port succeeds.
    ASSERT_TRUE(waitFor("the web server", [&] {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        return up;
    }, 10000));
    int32_t player = openPlayer("http://127.0.0.1:" + std::to_string(port) + "/bars.mp4", 64, 48);
    ASSERT_EQ(vlc_media_player_play(player), 1);
    expectBars(nextFrame(player), 64, 48);
    EXPECT_EQ(vlc_media_player_release(player), 1);
}

TEST_F(Video, AudioTracksAndSubtitlesAreListedWithTheLibrarysDisableEntryFirst) {
    fs::path clip = folder / "tracks.mkv";
    // The subtitle source stays out of the clip's folder, where the video library would
    // also load it as a subtitle file of the clip's own.
    fs::path source = folder / "subtitle source";
    fs::create_directories(source);
    std::ofstream(source / "tracks.srt") << "1\n00:00:00,000 --> 00:00:01,000\nhello\n";
    // Three inputs are mapped: video, two tones and the subtitle file. The second audio track is
    // given the title Zweite.
    std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=64x48:r=10:d=1 "
                          "-f lavfi -i sine=frequency=440:duration=1 -f lavfi -i sine=frequency=880:duration=1 -i '" +
                          (source / "tracks.srt").string() + "' -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -c:a aac -c:s srt "
                          "-metadata:s:a:1 title=Zweite '" + clip.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int32_t player = openPlayer(clip.string(), 16, 16);
    ASSERT_EQ(vlc_media_player_play(player), 1);
    ASSERT_TRUE(waitFor("the tracks", [&] { return vlc_get_track_count(player, 0) > 0; }, 10000));
    // Each list starts with the library's disable entry, so there are 3 audio entries (two tracks
    // plus disable) and 2 subtitle entries. Entry 1, the disable entry, has id -1.
    EXPECT_EQ(vlc_get_track_count(player, 0), 3);
    EXPECT_EQ(vlc_get_track_count(player, 1), 2);
    EXPECT_EQ(vlc_get_track_id(player, 0, 1), -1);
    EXPECT_NE(std::string(vlc_get_track_name(player, 0, 3)).find("Zweite"), std::string::npos)
        << vlc_get_track_name(player, 0, 3);
    EXPECT_EQ(vlc_set_track(player, vlc_get_track_id(player, 0, 3)), 1);
    // Entries past the list, unknown kinds and players.
    EXPECT_EQ(vlc_get_track_id(player, 0, 4), -1);
    // Kind 2 is neither audio (0) nor subtitles (1), so it gives an empty name. Player 99 does not
    // exist.
    EXPECT_STREQ(vlc_get_track_name(player, 2, 1), "");
    EXPECT_EQ(vlc_get_track_count(99, 0), 0);
    EXPECT_EQ(vlc_dvd_navigate(player, 5), 0);
    EXPECT_EQ(vlc_chapter(99, 1), 0);
    EXPECT_EQ(vlc_media_player_release(player), 1);
}

TEST_F(Video, PluginCheckNamesTheFirstMissingFolderOrFile) {
    fs::path plugins = folder / "plugins";
    // With the default plugin path the check passes and names nothing.
    ASSERT_EQ(vlc_installed(), 1);
    EXPECT_STREQ(vlc_to_install(), "");
    setenv("VLC_PLUGIN_PATH", plugins.c_str(), 1);
    struct Case {
        const char* made;  // created before the check ("" nothing)
        std::string missing;
    } cases[] = {
        {"", plugins.string() + "/"},
        {"access", (plugins / "access" / "libfilesystem_plugin.so").string()},
    };
    // With nothing created, the missing item is the folder itself with a trailing slash. Once
    // access exists, it is the file system plugin.
    for (const Case& c : cases) {
        if (*c.made) fs::create_directories(plugins / c.made);
        EXPECT_EQ(vlc_installed(), 0) << c.missing;
        EXPECT_EQ(std::string(vlc_to_install()), c.missing);
    }
    std::ofstream(plugins / "access" / "libfilesystem_plugin.so") << "x";
    // Once that file exists, the next missing file is the HTTP plugin.
    EXPECT_EQ(std::string(vlc_to_install()), (plugins / "access" / "libhttp_plugin.so").string());
    unsetenv("VLC_PLUGIN_PATH");
}

}  // namespace
}  // namespace tarsk::test
