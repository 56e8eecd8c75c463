// A player's frames: the library's thread decodes each frame (RV32) into one of the slot's
// three stores; on the program's thread vlc_rotate_buffers takes the newest and copies it
// into the texture buffer of that store in one call of the runtime.
#include <algorithm>

#include "program_memory.h"
#include "runtime_commands.h"
#include "video/video_slots.h"

using namespace kestrova;

namespace {

constexpr int32_t kLargestSide = 16384;

void* lockFrame(void* opaque, void** planes) {
    auto* slot = static_cast<VideoSlot*>(opaque);
    std::lock_guard lock(slot->frameGuard);
    *planes = slot->stores[size_t(slot->writing)].data();
    return nullptr;
}

void unlockFrame(void*, void*, void* const*) {}

void displayFrame(void* opaque, void*) {
    auto* slot = static_cast<VideoSlot*>(opaque);
    std::lock_guard lock(slot->frameGuard);
    std::swap(slot->writing, slot->newest);
    slot->fresh = true;
}

// The store's pixels into the buffer, made opaque first (the format's fourth byte is
// undefined).
void copyStore(VideoSlot& slot, int32_t store) {
    const RuntimeCommands& runtime = runtimeCommands();
    int32_t buffer = slot.buffers[size_t(store)];
    if (!runtime.writeArgbRows || buffer == 0) return;
    uint8_t* pixels = slot.stores[size_t(store)].data();
    for (int32_t y = 0; y < slot.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(slot.pitch));
        for (int32_t x = 0; x < slot.width; ++x) row[x] |= 0xFF000000u;
    }
    runtime.writeArgbRows(buffer, pixels, slot.pitch, slot.width, slot.height);
}

}  // namespace

// Frames of width × height (the library scales to it), rows `pitch` bytes apart (at least
// width × 4); 1, or 0 for an unknown player or a size beyond 1 to 16384. Set it while the
// player is stopped.
KV_EXPORT int32_t vlc_video_set_format(int32_t player, int32_t width, int32_t height, int32_t pitch) {
    VideoSlot* slot = videoSlot(player);
    if (!slot || width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) return 0;
    std::lock_guard lock(slot->frameGuard);
    slot->width = width;
    slot->height = height;
    slot->pitch = std::max(pitch, width * 4);
    for (auto& store : slot->stores) store.assign(size_t(slot->pitch) * size_t(height), 0);
    slot->fresh = false;
    libvlc_video_set_format(slot->player, "RV32", unsigned(width), unsigned(height), unsigned(slot->pitch));
    return 1;
}

// The program's texture buffers for the three stores; 1, or 0 for an unknown player.
KV_EXPORT int32_t vlc_set_buffers(int32_t player, int32_t first, int32_t second, int32_t third) {
    VideoSlot* slot = videoSlot(player);
    if (!slot) return 0;
    std::lock_guard lock(slot->frameGuard);
    slot->buffers = {first, second, third};
    return 1;
}

// Frames go to the slot's stores from now on; 1, or 0 for an unknown player or before
// vlc_video_set_format.
KV_EXPORT int32_t vlc_init_callbacks(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    if (!slot || slot->stores[0].empty()) return 0;
    libvlc_video_set_callbacks(slot->player, lockFrame, unlockFrame, displayFrame, slot);
    return 1;
}

// Bytes per row of the slot's stores (0 before a format is set).
KV_EXPORT int32_t vlc_get_buffer_pitch(int32_t slot) {
    VideoSlot* found = videoSlot(slot, false);
    if (!found) return 0;
    std::lock_guard lock(found->frameGuard);
    return found->pitch;
}

// 1 when a frame newer than the shown one is ready, else 0.
KV_EXPORT int32_t vlc_get_render_state(int32_t slot) {
    VideoSlot* found = videoSlot(slot, false);
    if (!found) return 0;
    std::lock_guard lock(found->frameGuard);
    return found->fresh ? 1 : 0;
}

// Takes the newest frame and copies it into its store's texture buffer; 1, or 0 when
// there was no new frame.
KV_EXPORT int32_t vlc_rotate_buffers(int32_t slot) {
    VideoSlot* found = videoSlot(slot, false);
    if (!found) return 0;
    {
        std::lock_guard lock(found->frameGuard);
        if (!found->fresh) return 0;
        std::swap(found->newest, found->shown);
        found->fresh = false;
    }
    copyStore(*found, found->shown);  // the library's thread never touches the shown store
    return 1;
}

// `which` 0 to 2: the texture buffer of that store; 3: which store (0 to 2) holds the
// frame shown; -1 otherwise.
KV_EXPORT int32_t vlc_get_buffer(int32_t which, int32_t slot) {
    VideoSlot* found = videoSlot(slot, false);
    if (!found || which < 0 || which > 3) return -1;
    std::lock_guard lock(found->frameGuard);
    return which == 3 ? found->shown : found->buffers[size_t(which)];
}
