// CreateListener: the world's one listener and the factors of its ears.
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/entities/entity_kind_checks.h"
#include "runtime/engine3d/entities/listener.h"

extern "C" int32_t _fcreatelistener(int32_t parent, float rolloff, float doppler, float distance) {
    tarsk::Listener* listener = nullptr;
    int32_t handle = tarsk::createEntity(parent, [&](tarsk::World& world) {
        if (tarsk::debugChecks && world.listener) tarsk::runtimeError("Listener already created");
        return listener = new tarsk::Listener(world, rolloff, doppler, distance);
    });
    listener->sendToAudio(listener->worldTransform());
    return handle;
}

namespace tarsk {

void registerListenerCommands(Registrar add) {
    add("%CreateListener%parent#rolloff_factor=1#doppler_scale=1#distance_scale=1",
        reinterpret_cast<const void*>(_fcreatelistener));
}

}  // namespace tarsk
