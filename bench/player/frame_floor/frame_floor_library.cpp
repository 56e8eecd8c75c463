// "frame_floor.dll": the raw-GL floor of a recorded frame, for Basic benchmarks that time
// a frame and its floor in one run (frame_floor.decls). Runs on the program's GL context,
// which the runtime's 3D frames leave current.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "bench/player/frame_floor/draw_list_floor.h"
#include "runtime/graphics/gl/gl_api.h"

#define FLOOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::unique_ptr<tarsk::bench::DrawListFloor> floorList;
}

// Reads a draw list and makes its GL objects; the number of draws, or 0 with the reason on
// standard error.
FLOOR_EXPORT int32_t FloorLoad(const char* file) {
    floorList = std::make_unique<tarsk::bench::DrawListFloor>();
    std::string error;
    if (file && floorList->load(file, error)) return floorList->draws();
    std::fprintf(stderr, "frame floor: %s\n", error.c_str());
    floorList.reset();
    return 0;
}

// One frame of the loaded list, finished.
FLOOR_EXPORT void FloorDraw() {
    if (floorList) floorList->drawFrame();
}

// The floor's last picture as a PPM file; 1 when written.
FLOOR_EXPORT int32_t FloorSave(const char* file) { return floorList && file && floorList->savePicture(file) ? 1 : 0; }

FLOOR_EXPORT int32_t FloorPasses() { return floorList ? floorList->passes() : 0; }
FLOOR_EXPORT int32_t FloorTriangles() { return floorList ? floorList->triangles() : 0; }

// Waits until GL has drawn everything asked of it (the program's frame, timed like the floor's).
FLOOR_EXPORT void FloorFinish() { glFinish(); }

// The CPU time of all the process's threads (the GL driver's drawing threads among them), in
// milliseconds since the first call: on a busy machine the steadier figure than the clock.
FLOOR_EXPORT float FloorCpuMs() {
    static timespec first{};
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    if (first.tv_sec == 0 && first.tv_nsec == 0) first = now;
    return float(double(now.tv_sec - first.tv_sec) * 1e3 + double(now.tv_nsec - first.tv_nsec) / 1e6);
}

FLOOR_EXPORT void FloorFree() { floorList.reset(); }
