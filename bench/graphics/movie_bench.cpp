// Movie playback against FFmpeg alone, in the same run: a 1280x720 H.264 clip (10 s at
// 30 fps, made by the ffmpeg tool at start) opened with OpenMovie and drawn with DrawMovie
// into a 1280x720 back buffer as fast as frames come (the virtual clock moved on to each
// frame's time), against the ffmpeg tool decoding the same clip to nothing. Prints the
// ratio of the two frame rates at the end; the goal is at least 0.8.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/graphics/display_stage.h"
#include "runtime/graphics/movies/movie_commands.h"
#include "runtime/host/virtual_clock.h"
#include "runtime/language/strings.h"
#include "tarsk_commands.h"

using namespace tarsk;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kRate = 30, kFrames = 10 * kRate;

const std::string& clip() {
    static const std::string path = [] {
        std::string file = "/tmp/tarsk-movie-bench-720p.mp4";
        std::string command = "ffmpeg -nostdin -y -loglevel error"
                              " -f lavfi -i testsrc2=size=1280x720:rate=30:duration=10"
                              " -c:v libx264 -pix_fmt yuv420p " + file;
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not make %s\n", file.c_str());
        return file;
    }();
    return path;
}

// A 1280x720 display, its back buffer current; the movies closed before it closes.
struct MovieStage : bench::DisplayStage {
    MovieStage() : DisplayStage(kWidth, kHeight) {}
    ~MovieStage() { closeAllMovies(); }
};

double ffmpegFps = 0, movieFps = 0;

// The ffmpeg tool decoding every frame of the clip and throwing it away.
void BM_FfmpegDecodesAlone(benchmark::State& state) {
    std::string command = "ffmpeg -nostdin -loglevel error -i " + clip() + " -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    double frames = double(kFrames) * double(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecodesAlone)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The clip played with the movie commands, every frame drawn once into the back buffer.
void BM_MovieDrawnEveryFrame(benchmark::State& state) {
    MovieStage stage;
    int64_t drawn = 0;
    for (auto _ : state) {
        int32_t movie = _fopenmovie(stringNew(clip()));
        int32_t start = virtualClockMillis();
        for (int frame = 0;; ++frame) {
            // Just after the frame's own start, so each draw shows the next frame.
            advanceVirtualClock(start + int32_t((frame * 1000 + kRate / 2) / kRate) + 1 - virtualClockMillis());
            if (!_fdrawmovie(movie, 0, 0, -1, -1)) break;
            ++drawn;
        }
        _fclosemovie(movie);
    }
    if (drawn != int64_t(kFrames) * int64_t(state.iterations())) state.SkipWithError("frames lost");
    state.counters["fps"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieDrawnEveryFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// Keeps the fps of the two benchmarks for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto fps = run.counters.find("fps");
            if (fps == run.counters.end() || run.run_type != Run::RT_Iteration) continue;
            std::string name = run.benchmark_name();
            if (name.find("Ffmpeg") != std::string::npos) ffmpegFps = fps->second.value;
            if (name.find("Movie") != std::string::npos) movieFps = fps->second.value;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("TARSK_VIRTUAL_CLOCK_MS", "1", 1);  // DrawMovie's frames follow the moved clock
    clip();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ffmpegFps > 0 && movieFps > 0)
        std::printf("movie fps / ffmpeg fps = %.0f / %.0f = %.2f (goal 0.80)\n", movieFps, ffmpegFps,
                    movieFps / ffmpegFps);
    return 0;
}
