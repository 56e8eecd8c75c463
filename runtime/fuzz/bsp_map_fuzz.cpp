// Fuzzing LoadBSP with the whole engine: each mutated map is loaded, drawn by RenderWorld
// from inside and outside, and picked; it must load or give 0, never crash, raise a
// runtime error or hang (a run past the time limit ends the program by SIGALRM). A
// failing input is left in bsp_map_fuzz_input.bsp. Mutations favour 32-bit fields
// (counts, offsets and indices) set to edge values or to other fields' values. Run under
// the sanitizer build, without a display (the GL scene is drawn without a window):
//
//   bsp_map_fuzz [--seconds N] [--seed N] SEED_MAPS...   (seeds: the maps of openarena-081-maps)
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/engine3d/render/scene_context.h"
#include "runtime/graphics/display/display_modes.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"
#include "runtime/host/runtime_error.h"
#include "runtime/language/strings.h"
#include "tarsk_commands.h"

namespace {

constexpr const char* kInput = "bsp_map_fuzz_input.bsp";
constexpr unsigned kSecondsPerRun = 30;

int32_t edgeValue(std::mt19937& random, int32_t near) {
    switch (random() % 8) {
        case 0: return 0;
        case 1: return -1;
        case 2: return INT_MAX;
        case 3: return INT_MIN;
        case 4: return int32_t(1u << (random() % 31));
        case 5: return int32_t(uint32_t(near) + uint32_t(random() % 9) - 4u);
        case 6: return int32_t(0u - uint32_t(near));
        default: return int32_t(random() % 4096);
    }
}

// A 32-bit field at a 4-byte boundary: in the lump directory a quarter of the time.
size_t fieldAt(const std::string& map, std::mt19937& random) {
    size_t directory = 8 + 17 * 8;
    if (map.size() < directory + 4 || random() % 4 == 0) return 8 + 4 * (random() % 34);
    return 4 * (random() % (map.size() / 4));
}

std::string mutate(std::string map, std::mt19937& random) {
    int steps = 1 + int(random() % 6);
    for (int i = 0; i < steps && map.size() >= 8; ++i) {
        size_t at = fieldAt(map, random);
        if (at + 4 > map.size()) continue;
        int32_t value;
        std::memcpy(&value, &map[at], 4);
        switch (random() % 4) {
            case 0: value = edgeValue(random, value); break;
            case 1: std::memcpy(&value, &map[fieldAt(map, random)], 4); break;
            case 2: map[at + random() % 4] ^= char(1 << (random() % 8)); continue;
            default: map.resize(map.size() - random() % (map.size() / 2 + 1)); continue;
        }
        std::memcpy(&map[at], &value, 4);
    }
    return map;
}

// Loads, draws from three places and picks down and across; true when the map loaded.
bool exercise(const std::string& file) {
    int32_t map = _floadbsp(tarsk::stringNew(file), 0, 0);
    if (!map) return false;
    int32_t camera = _fcreatecamera(0);
    _fcameraviewport(camera, 0, 0, 64, 48);
    _fcamerarange(camera, 1, 100000);
    _fentitypickmode(map, 2, 1);
    const float places[3][3] = {{0, 0, 0}, {0, 200, 0}, {5000, 100, -3000}};
    for (const auto& p : places) {
        _fpositionentity(camera, p[0], p[1], p[2], 0);
        _fturnentity(camera, 10, 35, 0, 0);
        _frenderworld(1);
        _flinepick(p[0], p[1], p[2], 0, -10000, 0, 0);
        _flinepick(p[0], p[1], p[2], 3000, 0, 3000, 8);
        _fcamerapick(camera, 32, 24);
    }
    _ffreeentity(camera);
    _ffreeentity(map);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    unsigned seed = 1;
    std::vector<std::string> seeds;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
            seed = unsigned(std::atoi(argv[++i]));
        } else {
            std::ifstream in(argv[i], std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            seeds.push_back(bytes.str());
        }
    }
    if (seeds.empty()) {
        std::fputs("usage: bsp_map_fuzz [--seconds N] [--seed N] SEED_MAPS...\n", stderr);
        return 2;
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    tarsk::gxHost* host = tarsk::gxHost::create(nullptr, "", nullptr);
    auto* display = tarsk::arenaNew<tarsk::gxDisplay>(*host, tarsk::kWindowed, 64, 48,
                                                      tarsk::gxPixelFormat::of(tarsk::PixelLayout::kX8R8G8B8),
                                                      int32_t(tarsk::GRAPHICS_WINDOWED));
    if (!display->glDevice()) {
        std::fputs("bsp_map_fuzz: no GL context on this machine\n", stderr);
        return 2;
    }
    tarsk::graphicsState().display = display;
    tarsk::openScene3D(*display);
    tarsk::selectBuffer(display->backCanvas());

    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0, loaded = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::string map = mutate(seeds[random() % seeds.size()], random);
        std::ofstream(kInput, std::ios::binary | std::ios::trunc) << map;
        ++runs;
        alarm(kSecondsPerRun);
        try {
            loaded += exercise(kInput);
        } catch (const tarsk::tbEx& error) {
            std::fprintf(stderr, "bsp_map_fuzz: runtime error \"%s\" (the map is in %s)\n",
                         error.message ? error.message : "(silent)", kInput);
            return 1;
        }
        alarm(0);
    }
    std::remove(kInput);
    std::printf("%ld maps, %ld loaded\n", runs, loaded);
    tarsk::closeScene3D();
    for (auto release : tarsk::graphicsState().beforeModeChange) release();
    tarsk::graphicsState().display = nullptr;
    tarsk::arenaDelete(display);
    delete host;
    return 0;
}
