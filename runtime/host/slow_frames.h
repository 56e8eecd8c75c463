// Slow frames for tests: with TARSK_SLOW_FRAMES_MS=N set, every Flip ends no sooner than
// N ms after the one before; input that comes meanwhile waits in the event queue, as it
// does behind a frame that takes long to draw.
#pragma once

namespace tarsk {

// Waits out the rest of the frame's N ms (nothing without the variable).
void slowFrameWait();

}  // namespace tarsk
