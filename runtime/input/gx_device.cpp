/*
 * Presses set the down flag, count a hit, and append the code with its press state to a ring of
 * kQueueSize slots. The slots are addressed by put_ and get_, counters that only grow and are
 * taken modulo the size.
 */
#include "runtime/input/gx_device.h"

#include <cstring>

namespace tarsk {

void gxDevice::keyDown(int32_t code, uint8_t pressState) {
    if (!valid(code)) return;
    down_[code] = 1;
    ++hits_[code];
    // put_ - get_ is the number of queued codes even after the unsigned counters wrap.
    if (put_ - get_ < kQueueSize) {  // a full queue drops the code
        queuedStates_[put_ % kQueueSize] = pressState;
        queue_[put_++ % kQueueSize] = code;
    }
}

void gxDevice::keyUp(int32_t code) {
    if (valid(code)) down_[code] = 0;
}

void gxDevice::setButton(int32_t code, bool down) {
    // Only a change of state acts. A button polled as held for many frames therefore adds one hit,
    // not one per poll.
    if (!valid(code) || bool(down_[code]) == down) return;
    if (down)
        keyDown(code);
    else
        keyUp(code);
}

void gxDevice::reset() {
    std::memset(down_, 0, sizeof down_);
    std::memset(axes_, 0, sizeof axes_);
    flush();
}

void gxDevice::flush() {
    std::memset(hits_, 0, sizeof hits_);
    put_ = get_ = 0;
}

int32_t gxDevice::takeHits(int32_t code) {
    if (!valid(code)) return 0;
    int32_t count = hits_[code];
    hits_[code] = 0;
    return count;
}

int32_t gxDevice::nextCode(uint8_t* pressState) {
    // An empty queue reads as 0, so code 0 cannot be told apart from no input.
    if (get_ == put_) return 0;
    if (pressState) *pressState = queuedStates_[get_ % kQueueSize];
    return queue_[get_++ % kQueueSize];
}

}  // namespace tarsk
