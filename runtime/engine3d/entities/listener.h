// Listener: the entity the 3D sound hears with. At most one exists; it sends its world
// position, velocity, forward and up axes to the world's ears at creation, at each
// RenderWorld and (as the values of no listener) when it goes.
#pragma once

#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

class Listener final : public ObjectEntity {
public:
    // Becomes the world's listener; the factors go to the ears.
    Listener(World& world, float rolloff, float doppler, float distance);
    ~Listener() override;
    Listener* asListener() override { return this; }

    // The placement's position and normalized k and j axes, and the velocity: the world
    // transform at creation, the render transform at each RenderWorld.
    void sendToAudio(const math3d::Transform& placement);
    void sendToAudio() { sendToAudio(renderTransform()); }
};

}  // namespace tarsk
