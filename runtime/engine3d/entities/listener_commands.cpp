// CreateListener: the world's one listener and the factors of its ears; EmitSound:
// a positional channel that follows an entity.
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/entities/entity_kind_checks.h"
#include "runtime/engine3d/entities/entity_sound.h"
#include "runtime/engine3d/entities/listener.h"
#include "runtime/sound/driver/sound_driver.h"

// Sends the world transform once right after creation, so the ears hold a position before the
// first RenderWorld.
extern "C" int32_t _fcreatelistener(int32_t parent, float rolloff, float doppler, float distance) {
    tarsk::Listener* listener = nullptr;
    int32_t handle = tarsk::createEntity(parent, [&](tarsk::World& world) {
        // The duplicate check runs only with debug checks on; without them the new listener simply
        // replaces world.listener in its constructor.
        if (tarsk::debugChecks && world.listener) tarsk::runtimeError("Listener already created");
        return listener = new tarsk::Listener(world, rolloff, doppler, distance);
    });
    // listener was set by the lambda while createEntity ran.
    listener->sendToAudio(listener->worldTransform());
    return handle;
}

// Returns 0 for a zero sound handle, when there is no driver, or when play3D gives no channel, and
// the channel's handle otherwise. The entity is checked first, so a bad entity raises an error
// even without sound.
int32_t _femitsound(int32_t sound, int32_t entity) {
    tarsk::ObjectEntity* object = tarsk::liveObject(entity);
    if (tarsk::debugChecks && !tarsk::requireWorld().listener) tarsk::runtimeError("No Listener created");
    tarsk::SoundDriver* driver = tarsk::soundDriver();
    if (!sound || !driver) return 0;
    tarsk::Sound* live = driver->sound(sound);
    if (!live) tarsk::runtimeError("Sound does not exist");
    tarsk::math3d::Vec3 p = object->worldTransform().t, v = object->velocity;
    tarsk::SoundChannel* channel = driver->play3D(*live, {p.x, p.y, p.z}, {v.x, v.y, v.z});
    if (!channel) return 0;
    // Recorded on the entity so updateEmittedChannels moves it along and drops it once it stops.
    object->emittedChannels.push_back(channel);
    return tarsk::handleOf(channel);
}

namespace tarsk {

void registerListenerCommands(Registrar add) {
    // The marks match _fcreatelistener: % for the int32_t result and parent, # for the three float
    // factors.
    add("%CreateListener%parent#rolloff_factor=1#doppler_scale=1#distance_scale=1",
        reinterpret_cast<const void*>(_fcreatelistener));
    add("%EmitSound%sound%entity", reinterpret_cast<const void*>(_femitsound));
}

}  // namespace tarsk
