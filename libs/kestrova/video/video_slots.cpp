/*
 * Keeps a fixed table of player slots and maps handles 1 to kVideoSlots onto it. releaseVideoSlot
 * stops and releases the player, then, under frameGuard, resets the stores, store indexes, format,
 * sound stream and reported time, so a reused slot starts from its defaults.
 */
#include "video/video_slots.h"

namespace kestrova {
namespace {

std::array<VideoSlot, kVideoSlots>& slots() {
    static auto* held = new std::array<VideoSlot, kVideoSlots>;  // the library's threads may outlive exit
    return *held;
}

}  // namespace

VideoSlot* videoSlot(int32_t handle, bool withPlayer) {
    if (handle < 1 || handle > kVideoSlots) return nullptr;
    // Handle 1 is element 0 and handle 16 is element 15.
    VideoSlot& slot = slots()[size_t(handle - 1)];
    return !withPlayer || slot.player ? &slot : nullptr;
}

void releaseVideoSlot(VideoSlot& slot) {
    if (slot.player) {
        libvlc_media_player_stop(slot.player);  // waits for the decoding threads
        libvlc_media_player_release(slot.player);
    }
    slot.player = nullptr;
    slot.reserved = false;
    std::lock_guard lock(slot.frameGuard);
    for (auto& store : slot.stores) store = {};
    slot.width = slot.height = slot.pitch = 0;
    slot.writing = 0, slot.newest = 1, slot.shown = 2;
    slot.fresh = false;
    slot.buffers = {};
    slot.soundStream = 0;
    slot.soundFrameBytes = 0;
    slot.buffering = false;
    slot.reportedTime = -1;
}

}  // namespace kestrova
