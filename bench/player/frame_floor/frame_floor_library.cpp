// "frame_floor.dll": the raw-GL floor of a recorded frame, for Basic benchmarks that time
// a frame and its floor in one run (frame_floor.decls). Runs on the program's GL context,
// which the runtime's 3D frames leave current.
#include <cstdint>
#include <cstdio>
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

FLOOR_EXPORT void FloorFree() { floorList.reset(); }
