// What the 3D engine tells the sound driver: the listener's ears, and the place and
// velocity of each channel an entity emits, which follow the entity while they play.
#pragma once

#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

class ObjectEntity;
class SoundDriver;
struct ListenerEars;

// The running program's sound driver, or nullptr.
SoundDriver* soundDriver();

// Pass the listener's rolloff, Doppler and distance factors, or its position,
// velocity, forward and up axes, to the driver, if there is one.
void sendFactors(const ListenerEars& ears);
void sendEars(const ListenerEars& ears);

// Moves every channel the entity emits that still plays to the entity's world position
// and velocity, and drops the ones that have stopped.
void updateEmittedChannels(ObjectEntity& entity);

}  // namespace tarsk
