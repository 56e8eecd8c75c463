// The vertex-frame playback of an MD2 entity: AnimateMD2 with its modes (1 loop,
// 2 ping-pong, 3 one-shot), speed, frame range and transition, and the per-update advance
// that turns the time into the pair of frames shown and the fraction between them.
#pragma once

#include <cstdint>

namespace tarsk {

inline constexpr int32_t kMD2Transition = 0x8000;

struct MD2Playback {
    int32_t mode = 0;  // 0 stopped, 1 loop, 2 ping-pong, 3 one-shot; kMD2Transition while one runs
    float time = 0, speed = 0;
    int32_t first = 0, last = 0, length = 0;
    int32_t frameA = 0, frameB = 0;
    float fraction = 0;
    float progress = 0, rate = 0;

    bool transitioning() const { return (mode & kMD2Transition) != 0; }
    // The frame a transition blends towards: the whole part of the time, within the frames.
    int32_t transitionTarget(int32_t frameCount) const;
};

// AnimateMD2 on a model of frameCount frames (at least 1). The caller fills its transition
// buffer with the vertices as shown before this call when transition > 0.
void playMD2(MD2Playback& p, int32_t frameCount, int32_t mode, float speed, int32_t first, int32_t last,
             float transition);
// One UpdateWorld step: the transition progress grows by its rate once per step; then the
// time moves by elapsed × speed and wraps, turns or stops at the range's ends.
void advanceMD2(MD2Playback& p, int32_t frameCount, float elapsed);

}  // namespace tarsk
