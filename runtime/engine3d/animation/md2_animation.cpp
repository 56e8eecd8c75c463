#include "runtime/engine3d/animation/md2_animation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarsk {

namespace {

// A frame number of a time, kept inside the model's frames (a non-finite time gives 0).
int32_t frameAt(float time, int32_t frameCount) {
    if (!(time >= 0)) return 0;
    return time >= float(frameCount - 1) ? frameCount - 1 : int32_t(time);
}

// Loop: one length back or forward past an end; a step of several lengths wraps by the
// remainder, so the time always lands in [first, last).
void wrapLoop(MD2Playback& p) {
    float first = float(p.first), last = float(p.last), length = float(p.length);
    if (p.time >= last) p.time -= length;
    else if (p.time < first) p.time += length;
    if (p.time >= first && p.time < last) return;
    float r = std::fmod(p.time - first, length);
    p.time = first + (r < 0 ? r + length : r);
    if (p.time >= last) p.time = first;  // a remainder that rounds up to the length
}

// Ping-pong: reflected at the end passed, the speed turned; a step of several lengths
// folds by the remainder of two lengths, turning the speed once per end passed.
void turnPingPong(MD2Playback& p) {
    float first = float(p.first), last = float(p.last), length = float(p.length);
    float before = p.time;
    if (p.time >= last) p.time = last - (p.time - last);
    else if (p.time < first) p.time = first + (first - p.time);
    else return;
    p.speed = -p.speed;
    if (p.time >= first && p.time <= last) return;
    float r = std::fmod(before - first, 2 * length);
    if (r < 0) r += 2 * length;
    bool backwards = r > length;
    p.time = first + (backwards ? 2 * length - r : r);
    p.speed = backwards ? -std::fabs(p.speed) : std::fabs(p.speed);
}

}  // namespace

int32_t MD2Playback::transitionTarget(int32_t frameCount) const { return frameAt(std::floor(time), frameCount); }

void playMD2(MD2Playback& p, int32_t frameCount, int32_t mode, float speed, int32_t first, int32_t last,
             float transition) {
    if (last < first) std::swap(first, last);
    first = std::clamp(first, 0, frameCount - 1);
    last = std::clamp(last, 0, frameCount - 1);
    if (transition > 0) {
        p.progress = 0;
        p.rate = 1 / transition;
        mode |= kMD2Transition;
    }
    p.speed = speed;
    p.first = first;
    p.last = last;
    p.length = last - first;
    p.time = float((mode & ~kMD2Transition) == 1 || speed >= 0 ? first : last);
    p.mode = mode;
    if (speed == 0 || first == last) {
        p.mode &= kMD2Transition;
        p.fraction = 0;
        p.frameA = p.frameB = frameAt(std::floor(p.time), frameCount);
    }
}

void advanceMD2(MD2Playback& p, int32_t frameCount, float elapsed) {
    if (p.mode == 0) return;
    if (p.transitioning()) {
        p.progress += p.rate;
        if (p.progress < 1) return;
        p.mode &= ~kMD2Transition;
        if (p.mode == 0) {
            // Nothing plays on: the frame blended to stays shown.
            p.frameA = p.frameB = p.transitionTarget(frameCount);
            p.fraction = 0;
            return;
        }
    }
    p.time += elapsed * p.speed;
    if (!std::isfinite(p.time)) p.time = float(p.first);
    float first = float(p.first), last = float(p.last);
    if (p.time >= last || p.time < first) {
        if (p.mode == 1) {
            wrapLoop(p);
        } else if (p.mode == 2) {
            turnPingPong(p);
        } else {
            p.time = p.time >= last ? last : first;
            p.mode = 0;
        }
    }
    float whole = std::floor(p.time);
    p.frameA = frameAt(whole, frameCount);
    p.frameB = p.frameA + 1;
    if (p.mode == 1 && p.frameB == p.last) p.frameB = p.first;
    p.frameB = std::min(p.frameB, frameCount - 1);
    p.fraction = p.time - whole;
}

}  // namespace tarsk
