// The image commands against baselines in the same run: DrawBlock of a full-HD frame
// against memcpy of its bytes; 2,000 masked 64 x 64 DrawImage calls against the same
// DrawBlock calls; ImagesCollide of two 256 x 256 frames whose boxes overlap wholly but no
// pixels meet (the whole overlap scanned) against a byte-per-pixel loop giving the same
// answer; RotateImage of a 512 x 512 frame filtered against nearest and against a copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/graphics/display_stage.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/display_modes.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/images/gx_image.h"
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"
#include "tarsk_commands.h"

using namespace tarsk;

namespace {

constexpr int kHdWidth = 1920, kHdHeight = 1080;

// A full-HD display, its back buffer current; the images freed before it closes.
struct ImageStage : bench::DisplayStage {
    ImageStage() : DisplayStage(kHdWidth, kHdHeight) {}
    ~ImageStage() { freeAllImages(); }
};

gxCanvas& frame(int32_t image) { return *fromHandle<gxCanvas>(_fimagebuffer(image, 0)); }

// Every pixel a mix of the position, so neither copy nor test is trivial.
int32_t patterned(int32_t width, int32_t height) {
    int32_t image = _fcreateimage(width, height, 1);
    gxCanvas& canvas = frame(image);
    canvas.beginAccess();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) canvas.pokePixelFast(x, y, 0xFF000000u | uint32_t(x * 7919 + y * 104729));
    canvas.endAccess();
    return image;
}

void BM_DrawBlockFullHd(benchmark::State& state) {
    ImageStage stage;
    int32_t image = patterned(kHdWidth, kHdHeight);
    for (auto _ : state) {
        _fdrawblock(image, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kHdWidth) * kHdHeight * 4);
}
BENCHMARK(BM_DrawBlockFullHd)->Unit(benchmark::kMillisecond);

void BM_MemcpyFullHd(benchmark::State& state) {
    std::vector<uint8_t> source(size_t(kHdWidth) * kHdHeight * 4, 1), dest(source.size());
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(source.size()));
}
BENCHMARK(BM_MemcpyFullHd)->Unit(benchmark::kMillisecond);

// 2,000 64 x 64 frames per screen, a quarter of each pixel the mask colour; arg 1 masked.
void BM_Draw2000Sprites(benchmark::State& state) {
    ImageStage stage;
    int32_t sprite = patterned(64, 64);
    gxCanvas& canvas = frame(sprite);
    for (int32_t y = 0; y < 64; y += 2)
        for (int32_t x = 0; x < 64; x += 2) canvas.pokePixel(x, y, 0);
    std::vector<std::pair<int32_t, int32_t>> places;
    uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        places.emplace_back(int32_t(seed % (kHdWidth - 64)), int32_t((seed >> 12) % (kHdHeight - 64)));
    }
    bool masked = state.range(0) != 0;
    for (auto _ : state) {
        for (auto [x, y] : places) masked ? _fdrawimage(sprite, x, y, 0) : _fdrawblock(sprite, x, y, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(places.size()));
}
BENCHMARK(BM_Draw2000Sprites)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Frame a solid in even columns, frame b in odd ones: no pixel meets at the same place.
struct StripedPair {
    int32_t a, b;
    StripedPair() : a(_fcreateimage(256, 256, 1)), b(_fcreateimage(256, 256, 1)) {
        for (int32_t x = 0; x < 256; ++x)
            for (int32_t y = 0; y < 256; ++y) frame(x % 2 ? b : a).pokePixel(x, y, 0xFFFFFFFFu);
    }
};

void BM_ImagesCollide256(benchmark::State& state) {
    ImageStage stage;
    StripedPair pair;
    int32_t hit = _fimagescollide(pair.a, 0, 0, 0, pair.b, 0, 0, 0);  // builds the masks
    for (auto _ : state) benchmark::DoNotOptimize(hit = _fimagescollide(pair.a, 0, 0, 0, pair.b, 0, 0, 0));
    if (hit) state.SkipWithError("the striped frames collided");
}
BENCHMARK(BM_ImagesCollide256)->Unit(benchmark::kMicrosecond);

// The naive test: one byte per pixel of each frame, every pair looked at.
void BM_BytePerPixelCollide256(benchmark::State& state) {
    std::vector<uint8_t> a(256 * 256), b(256 * 256);
    for (size_t i = 0; i < a.size(); ++i) (i % 2 ? b : a)[i] = 1;
    for (auto _ : state) {
        bool hit = false;
        for (size_t i = 0; i < a.size() && !hit; ++i) hit = a[i] && b[i];
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_BytePerPixelCollide256)->Unit(benchmark::kMicrosecond);

// arg 0: nearest, 1: filtered (bilinear), 2: CopyImage only (the copy each rotation starts from).
void BM_RotateImage512(benchmark::State& state) {
    ImageStage stage;
    int32_t source = patterned(512, 512);
    _ftformfilter(state.range(0) == 1 ? 1 : 0);
    for (auto _ : state) {
        int32_t copy = _fcopyimage(source);
        if (state.range(0) != 2) _frotateimage(copy, 30);
        state.PauseTiming();
        _ffreeimage(copy);
        state.ResumeTiming();
    }
    _ftformfilter(1);
}
BENCHMARK(BM_RotateImage512)->ArgName("kind")->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
