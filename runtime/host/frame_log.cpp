/*
 * On the first logFrame call, opens the file named by TARSK_FRAME_LOG once. Each call then writes
 * one flushed line of monotonic milliseconds.
 */
#include "runtime/host/frame_log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tarsk {
namespace {

std::FILE* openLog() {
    const char* path = std::getenv("TARSK_FRAME_LOG");
    if (!path || !*path) return nullptr;
    std::FILE* file = std::fopen(path, "w");
    if (!file) std::fprintf(stderr, "Frame log: cannot write %s\n", path);
    return file;
}

}  // namespace

void logFrame() {
    static std::FILE* const file = openLog();
    if (!file) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 12 s and 500000 ns are written as 12000.500.
    std::fprintf(file, "%.3f\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6);
    std::fflush(file);
}

}  // namespace tarsk
