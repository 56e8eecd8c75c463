// The frame log for benchmarks: with TARSK_FRAME_LOG naming a file, every Flip appends a
// line with the monotonic clock's time in milliseconds (CLOCK_MONOTONIC, as the outside
// measures it), so that frame rates and the longest frames can be read from outside.
#pragma once

namespace tarsk {

// Logs the end of a frame (nothing without the variable).
void logFrame();

}  // namespace tarsk
