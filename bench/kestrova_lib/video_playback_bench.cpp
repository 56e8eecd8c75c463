// A 1280 × 720 H.264 clip at 25 fps played through the helper library's video functions
// into three 1280 × 720 canvases (the test canvases, one pixel command per pixel, as the
// runtime's), against the ffmpeg tool decoding the same clip alone: CPU time per frame of
// each, the copy's share, and frames shown per second of playing. Run by hand:
// video_playback_bench [seconds]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "kestrova.h"
#include "tests/kestrova_lib/pixel_canvas.h"

namespace {

// Adds user and system time, seconds and microseconds separately; the microsecond sum may pass a
// million and still divides correctly. who is RUSAGE_SELF for this process or RUSAGE_CHILDREN for
// waited-for children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    // Eight seconds by default, giving 200 frames at 25 fps.
    int seconds = argc > 1 ? std::atoi(argv[1]) : 8;
    int frames = seconds * 25;
    std::filesystem::path clip = std::filesystem::temp_directory_path() / "kestrova_bench_720p.mp4";
    // The clip comes from ffmpeg's generated test source at the size and rate the player is set
    // to, with the path quoted for the shell. Any failure ends the run with 1.
    std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=1280x720:r=25:d=" + std::to_string(seconds) +
                       " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + clip.string() + "'";
    if (std::system(make.c_str()) != 0) return 1;

    // The clip-making run already counts in the children's time, so only the difference covers the
    // decode run.
    double before = cpuSeconds(RUSAGE_CHILDREN);
    std::string decode = "ffmpeg -nostdin -loglevel error -i '" + clip.string() + "' -f null -";
    if (std::system(decode.c_str()) != 0) return 1;
    double ffmpegPerFrame = (cpuSeconds(RUSAGE_CHILDREN) - before) / frames;

    tarsk::test::resetCanvas(1280, 720, 0, 3);
    if (vlc_init() != 1) return 1;
    int32_t player = vlc_media_new_path(vlc_get_free_index(), clip.c_str());
    vlc_video_set_format(player, 1280, 720, 0);
    vlc_set_buffers(player, tarsk::test::kCanvasBuffer, tarsk::test::kCanvasBuffer + 1, tarsk::test::kCanvasBuffer + 2);
    vlc_init_callbacks(player);
    // The player's CPU time is measured from here, after setup, to the end of playing.
    double cpuBefore = cpuSeconds(RUSAGE_SELF);
    Clock::duration copying{};
    int shown = 0;
    auto start = Clock::now();
    vlc_media_player_play(player);
    // Polls about every 2 ms; the sleep keeps the polling loop's own share of CPU time small.
    while (vlc_media_player_get_state(player) != 6 && vlc_media_player_get_state(player) != 7) {
        if (vlc_get_render_state(player) == 1) {
            auto copyStart = Clock::now();
            // Only the rotate call is timed as copying, and shown grows by what it returns.
            shown += vlc_rotate_buffers(player);
            copying += Clock::now() - copyStart;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // max(shown, 1) keeps the division defined when no frame was shown.
    double ourPerFrame = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / std::max(shown, 1);
    double copyPerFrame = std::chrono::duration<double>(copying).count() / std::max(shown, 1);
    vlc_end();
    std::filesystem::remove(clip);
    // With 200 of 200 frames in 8.0 s, this prints 25.0 fps.
    std::printf("frames: %d of %d shown in %.2f s (%.1f fps)\n", shown, frames, wall, shown / wall);
    std::printf("CPU per frame: player %.2f ms (copy into the canvas %.2f ms), ffmpeg alone %.2f ms, ratio %.2f\n",
                ourPerFrame * 1e3, copyPerFrame * 1e3, ffmpegPerFrame * 1e3, ourPerFrame / ffmpegPerFrame);
    return 0;
}
