// Players: a free slot, a player for a file, a DVD folder or a network location, and its
// control and state. A player's handle is its slot number.
#include <algorithm>
#include <filesystem>
#include <string>

#include "program_memory.h"
#include "video/video_library.h"
#include "video/video_slots.h"

using namespace kestrova;

namespace {

int32_t lastOpened = 0;  // the player vlc_set_subtitle applies to

void onBuffering(const libvlc_event_t* event, void* slot) {
    static_cast<VideoSlot*>(slot)->buffering = event->u.media_player_buffering.new_cache < 100.0f;
}
void onPlaying(const libvlc_event_t*, void* slot) { static_cast<VideoSlot*>(slot)->buffering = false; }

// A DVD folder (holding VIDEO_TS, or VIDEO_TS itself) opens through the DVD access.
bool isDvdFolder(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) return false;
    return path.filename() == "VIDEO_TS" || std::filesystem::is_directory(path / "VIDEO_TS", error);
}

// Makes the player of the slot (1 to 16) from the media (which it releases); the handle,
// or 0, the slot then being free.
int32_t openPlayer(int32_t index, libvlc_media_t* media) {
    VideoSlot* slot = videoSlot(index, false);
    if (slot->player) releaseVideoSlot(*slot);
    libvlc_media_player_t* player = media ? libvlc_media_player_new_from_media(media) : nullptr;
    if (media) libvlc_media_release(media);
    if (!player) {
        slot->reserved = false;
        return 0;
    }
    slot->player = player;
    slot->reserved = true;
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
    libvlc_event_attach(events, libvlc_MediaPlayerBuffering, onBuffering, slot);
    libvlc_event_attach(events, libvlc_MediaPlayerPlaying, onPlaying, slot);
    lastOpened = index;
    return index;
}

}  // namespace

// A free slot for a new player (reserved until its player is released), or 0.
KV_EXPORT int32_t vlc_get_free_index() {
    for (int32_t handle = 1; handle <= kVideoSlots; ++handle) {
        VideoSlot* slot = videoSlot(handle, false);
        if (!slot->reserved) {
            slot->reserved = true;
            return handle;
        }
    }
    return 0;
}

// A player in the slot for the file or DVD folder at `path`; its handle, or 0 when the
// library is not running or the slot is outside 1 to 16.
KV_EXPORT int32_t vlc_media_new_path(int32_t index, const char* path) {
    libvlc_instance_t* library = videoLibrary();
    if (!library || !path || !videoSlot(index, false)) return 0;
    if (isDvdFolder(path)) {
        std::string location = "dvd://" + std::filesystem::absolute(path).string();
        return openPlayer(index, libvlc_media_new_location(library, location.c_str()));
    }
    return openPlayer(index, libvlc_media_new_path(library, path));
}

// A player in the slot for a network location ("http://..."); its handle, or 0.
KV_EXPORT int32_t vlc_media_new_location(int32_t index, const char* address) {
    libvlc_instance_t* library = videoLibrary();
    if (!library || !address || !videoSlot(index, false)) return 0;
    return openPlayer(index, libvlc_media_new_location(library, address));
}

// Starts or resumes playing; 1, or 0 for an unknown player or when it cannot start.
KV_EXPORT int32_t vlc_media_player_play(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    return slot && libvlc_media_player_play(slot->player) == 0 ? 1 : 0;
}

// Toggles pause; 1, or 0 for an unknown player.
KV_EXPORT int32_t vlc_media_player_pause(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    if (!slot) return 0;
    libvlc_media_player_pause(slot->player);
    return 1;
}

// Stops playing (waiting for the decoding threads); 1, or 0 for an unknown player.
KV_EXPORT int32_t vlc_media_player_stop(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    if (!slot) return 0;
    libvlc_media_player_stop(slot->player);
    return 1;
}

// Stops and releases the player and frees its slot; 1, or 0 for an unknown player.
KV_EXPORT int32_t vlc_media_player_release(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    if (!slot) return 0;
    releaseVideoSlot(*slot);
    return 1;
}

// 0 nothing, 1 opening, 2 buffering, 3 playing, 4 paused, 5 stopped, 6 ended, 7 error;
// -1 for an unknown player.
KV_EXPORT int32_t vlc_media_player_get_state(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    return slot ? int32_t(libvlc_media_player_get_state(slot->player)) : -1;
}

// The length in milliseconds (0 while unknown), or -1 for an unknown player.
KV_EXPORT int32_t vlc_media_player_get_length(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    return slot ? int32_t(std::max<libvlc_time_t>(0, libvlc_media_player_get_length(slot->player))) : -1;
}

// Moves to the fraction (0 to 1) of the length; 1, or 0 for an unknown player.
KV_EXPORT int32_t vlc_media_player_set_position(int32_t player, float fraction) {
    VideoSlot* slot = videoSlot(player);
    if (!slot) return 0;
    libvlc_media_player_set_position(slot->player, std::clamp(fraction, 0.0f, 1.0f));
    return 1;
}

// The video's width or height in pixels; 0 while unknown or for an unknown player.
KV_EXPORT int32_t vlc_video_get_width(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    unsigned width = 0, height = 0;
    return slot && libvlc_video_get_size(slot->player, 0, &width, &height) == 0 ? int32_t(width) : 0;
}
KV_EXPORT int32_t vlc_video_get_height(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    unsigned width = 0, height = 0;
    return slot && libvlc_video_get_size(slot->player, 0, &width, &height) == 0 ? int32_t(height) : 0;
}

// 1 while the player fills its input buffer, else 0.
KV_EXPORT int32_t vlc_get_buffering_info(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    return slot && slot->buffering ? 1 : 0;
}

// The playing time in milliseconds: the library's time plus the milliseconds since it
// last changed while playing, so that it runs smoothly between the library's coarse
// updates; -1 for an unknown player. The video record is the program's own affair.
KV_EXPORT int32_t vlc_get_time(int32_t /*video*/, int32_t player) {
    VideoSlot* slot = videoSlot(player);
    if (!slot) return -1;
    libvlc_time_t reported = std::max<libvlc_time_t>(0, libvlc_media_player_get_time(slot->player));
    auto now = std::chrono::steady_clock::now();
    if (reported != slot->reportedTime) {
        slot->reportedTime = reported;
        slot->reportedAt = now;
    }
    int64_t since = libvlc_media_player_is_playing(slot->player)
                        ? std::chrono::duration_cast<std::chrono::milliseconds>(now - slot->reportedAt).count()
                        : 0;
    return int32_t(std::min<int64_t>(reported + since, INT32_MAX));
}

// Chooses the audio track by its library id; 1, or 0 when the player has no such track.
KV_EXPORT int32_t vlc_set_track(int32_t player, int32_t track) {
    VideoSlot* slot = videoSlot(player);
    return slot && libvlc_audio_set_track(slot->player, track) == 0 ? 1 : 0;
}

// Chooses the subtitle of the most recently opened player by its library id (-1 none); 1,
// or 0 when it has no such subtitle.
KV_EXPORT int32_t vlc_set_subtitle(int32_t index) {
    VideoSlot* slot = videoSlot(lastOpened);
    return slot && libvlc_video_set_spu(slot->player, index) == 0 ? 1 : 0;
}

// The player takes no mouse or key input (DVD menus are driven by the program); 1, or 0.
KV_EXPORT int32_t vlc_disable_dvdmouse(int32_t player) {
    VideoSlot* slot = videoSlot(player);
    if (!slot) return 0;
    libvlc_video_set_mouse_input(slot->player, 0);
    libvlc_video_set_key_input(slot->player, 0);
    return 1;
}
