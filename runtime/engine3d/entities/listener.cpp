/*
 * Keeps the world's ears in step with the Listener entity. Construction registers the listener and
 * sends its factors, and sendToAudio writes its placement and velocity. Destruction resets the
 * ears to the origin, facing +z with +y up.
 */
#include "runtime/engine3d/entities/listener.h"

#include "runtime/engine3d/entities/entity_sound.h"
#include "runtime/engine3d/world/world.h"

namespace tarsk {

Listener::Listener(World& world, float rolloff, float doppler, float distance) : ObjectEntity(world) {
    world.listener = this;
    world.ears.rolloff = rolloff;
    world.ears.doppler = doppler;
    world.ears.distance = distance;
    sendFactors(world.ears);
}

Listener::~Listener() {
    // Only the current listener resets the ears, so an older listener going away leaves a newer
    // one's values alone.
    if (world().listener != this) return;
    ListenerEars& ears = world().ears;
    ears.position = ears.velocity = {};
    ears.forward = {0, 0, 1};
    ears.up = {0, 1, 0};
    ++ears.updates;
    sendEars(ears);
}

void Listener::sendToAudio(const math3d::Transform& t) {
    ListenerEars& ears = world().ears;
    ears.position = t.t;
    ears.velocity = velocity;
    ears.forward = math3d::normalized(t.m.k);
    ears.up = math3d::normalized(t.m.j);
    ++ears.updates;
    sendEars(ears);
}

}  // namespace tarsk
