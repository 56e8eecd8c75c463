// Playing a controller's sequences: Animate with its modes, speed and transition,
// SetAnimTime, the per-update advance, and appending sequences (AddAnimSeq,
// ExtractAnimSeq).
#pragma once

#include <cstdint>

#include "runtime/engine3d/animation/animation_keys.h"

namespace tarsk {

class ObjectEntity;

// Starts or changes playback; an invalid sequence leaves the controller alone.
void animate(AnimationController& controller, int32_t mode, float speed, int32_t sequence, float transition);
// Poses the hierarchy at time (wrapped into the sequence) of a valid sequence and stops.
void setAnimationTime(AnimationController& controller, float time, int32_t sequence);
// One UpdateWorld step of elapsed time.
void advanceAnimation(AnimationController& controller, float elapsed);

// Appends a sequence of length frames made of each animated object's own keys (emptied),
// or gives owner a plain controller over its subtree with them as sequence 0. Returns
// the new sequence's index.
int32_t addSequence(ObjectEntity& owner, int32_t length);
// Appends the keys of sequence source in [first, last], renumbered from 0, as a sequence
// of length last − first; returns its index, or -1 for an invalid source.
int32_t extractSequence(AnimationController& controller, int32_t first, int32_t last, int32_t source);

// Appends each sequence of loaded: every object of c takes the keys of loaded's first
// object with the same name, or none.
void appendSequences(AnimationController& c, const AnimationController& loaded);

}  // namespace tarsk
