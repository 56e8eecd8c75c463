// The players, one per slot (1 to kVideoSlots); a player's handle is its slot number.
// Frames are decoded by the library's thread into three stores: it writes one while
// another holds the newest frame and the program copies the third into its texture
// buffer, so the two sides never touch the same store.
#pragma once

#include <vlc/vlc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kestrova {

constexpr int32_t kVideoSlots = 16;

struct VideoSlot {
    bool reserved = false;
    libvlc_media_player_t* player = nullptr;

    std::mutex frameGuard;                    // the store indexes and the format
    std::array<std::vector<uint8_t>, 3> stores;
    int32_t width = 0, height = 0, pitch = 0;
    int32_t writing = 0, newest = 1, shown = 2;
    bool fresh = false;                       // `newest` holds a frame not yet shown
    std::array<int32_t, 3> buffers{};         // the program's texture buffers, by store

    uint32_t soundStream = 0;                 // push stream of the audio library
    uint32_t soundFrameBytes = 0;
    std::atomic<bool> buffering{false};

    int64_t reportedTime = -1;                // the library's last time and when it changed
    std::chrono::steady_clock::time_point reportedAt;
};

// The slot of a player handle, or nullptr for a handle without a player (`withPlayer`)
// or outside 1 to kVideoSlots.
VideoSlot* videoSlot(int32_t handle, bool withPlayer = true);

// Stops and releases the slot's player and frees the slot.
void releaseVideoSlot(VideoSlot& slot);

}  // namespace kestrova
