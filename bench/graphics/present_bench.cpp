// The two ways of showing a rendered frame in the window, run by hand on an X server
// (on a software rasteriser, for the player's case):
//   DISPLAY=:N <build>/bin/present_bench
// Draw: the frame's texture drawn as a full-window quad (needed to stretch or apply gamma);
// Copy: one framebuffer blit (a window's 1:1 frame); Swap: neither, the floor. Each
// includes the swap and a finish.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_device.h"
#include "runtime/graphics/gl/gl_present.h"

namespace {

using namespace tarsk;

enum Way { kDraw, kCopy, kSwap };

void BM_PresentFrame(benchmark::State& state) {
    const int width = int(state.range(1)), height = int(state.range(2));
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video (set DISPLAY)");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("present", 0, 0, width, height, SDL_WINDOW_OPENGL);
    std::unique_ptr<GlDevice> gl = window ? GlDevice::create(window) : nullptr;
    if (!gl || !gl->onWindow()) {
        state.SkipWithError("no GL window");
        return;
    }
    gl->makeCurrent();
    {
        GLuint texture = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        WindowPresenter presenter;
        PresentArea area{width, height, 0, 0, width, height, 1.0f, 1.0f};
        for (auto _ : state) {
            if (state.range(0) == kDraw) presenter.draw(texture, area, nullptr);
            if (state.range(0) == kCopy) presenter.copy(framebuffer, area);
            gl->swapWindow(false);
            glFinish();
        }
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    gl.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_PresentFrame)
    ->ArgNames({"way", "width", "height"})
    ->ArgsProduct({{kDraw, kCopy, kSwap}, {1280}, {800}})
    ->ArgsProduct({{kDraw, kCopy, kSwap}, {1920}, {1080}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
