/*
 * Forwards the 3D world's listener and each entity's emitted channels to the running host's sound
 * driver, and does nothing when there is no host or no audio. sendFactors and sendEars copy the
 * ListenerEars fields through unchanged. updateEmittedChannels keeps an entity's channel list down
 * to the channels still playing, while moving those to the entity's world position and velocity.
 */
#include "runtime/engine3d/entities/entity_sound.h"

#include <algorithm>

#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/host/gx_host.h"
#include "runtime/sound/driver/sound_driver.h"

namespace tarsk {
namespace {
audio::Vector3 toAudio(math3d::Vec3 v) { return {v.x, v.y, v.z}; }
}  // namespace

SoundDriver* soundDriver() {
    gxHost* host = currentHost();
    return host ? host->audio() : nullptr;
}

void sendFactors(const ListenerEars& ears) {
    if (SoundDriver* driver = soundDriver()) driver->setListenerFactors(ears.rolloff, ears.doppler, ears.distance);
}

void sendEars(const ListenerEars& ears) {
    SoundDriver* driver = soundDriver();
    if (!driver) return;
    driver->setListener(toAudio(ears.position), toAudio(ears.velocity), toAudio(ears.forward), toAudio(ears.up));
}

void updateEmittedChannels(ObjectEntity& entity) {
    if (entity.emittedChannels.empty()) return;
    // With no driver the list is emptied, so later calls stop at the empty check above.
    if (!soundDriver()) {
        entity.emittedChannels.clear();
        return;
    }
    // Computed once and shared by every channel of this entity.
    audio::Vector3 position = toAudio(entity.worldTransform().t), velocity = toAudio(entity.velocity);
    auto& channels = entity.emittedChannels;
    // Erase-remove in one pass: stopped channels are removed and playing ones updated in place, so
    // [playing, stopped, playing] leaves two entries, both moved.
    channels.erase(std::remove_if(channels.begin(), channels.end(),
                                  [&](SoundChannel* channel) {
                                      if (!channel->isPlaying()) return true;
                                      channel->set3D(position, velocity);
                                      return false;
                                  }),
                   channels.end());
}

}  // namespace tarsk
