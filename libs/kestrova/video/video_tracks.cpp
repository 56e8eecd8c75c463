// A player's audio tracks and subtitles as the library describes them (the first entry of
// each list, when there is a list, is the library's "disable" entry), DVD menu navigation
// and chapters.
#include <string>

#include "latin1.h"
#include "program_memory.h"
#include "video/video_slots.h"

using namespace kestrova;

namespace {

enum TrackKind : int32_t { kAudio = 0, kSubtitle = 1 };

// The description list of the kind, or nullptr; the caller releases it.
libvlc_track_description_t* describe(VideoSlot* slot, int32_t kind) {
    if (!slot) return nullptr;
    if (kind == kAudio) return libvlc_audio_get_track_description(slot->player);
    if (kind == kSubtitle) return libvlc_video_get_spu_description(slot->player);
    return nullptr;
}

// Entry `number` (from 1) of the list, or nullptr.
const libvlc_track_description_t* entry(const libvlc_track_description_t* list, int32_t number) {
    for (int32_t n = 1; list && n < number; ++n) list = list->p_next;
    return number >= 1 ? list : nullptr;
}

}  // namespace

// The number of audio tracks (kind 0) or subtitles (kind 1), the "disable" entry counted;
// 0 while unknown or for an unknown player or kind.
KV_EXPORT int32_t vlc_get_track_count(int32_t player, int32_t kind) {
    libvlc_track_description_t* list = describe(videoSlot(player), kind);
    int32_t count = 0;
    for (auto* at = list; at; at = at->p_next) ++count;
    if (list) libvlc_track_description_list_release(list);
    return count;
}

// The library id of entry `number` (from 1) of the kind's list; -1 for none.
KV_EXPORT int32_t vlc_get_track_id(int32_t player, int32_t kind, int32_t number) {
    libvlc_track_description_t* list = describe(videoSlot(player), kind);
    const libvlc_track_description_t* found = entry(list, number);
    int32_t id = found ? found->i_id : -1;
    if (list) libvlc_track_description_list_release(list);
    return id;
}

// The name of entry `number` (from 1) of the kind's list in Latin-1; "" for none.
KV_EXPORT const char* vlc_get_track_name(int32_t player, int32_t kind, int32_t number) {
    libvlc_track_description_t* list = describe(videoSlot(player), kind);
    const libvlc_track_description_t* found = entry(list, number);
    std::string name = found && found->psz_name ? tarsk::libs::utf8ToLatin1(found->psz_name) : "";
    if (list) libvlc_track_description_list_release(list);
    return stringResult(name);
}

// DVD menu navigation: 0 activate, 1 up, 2 down, 3 left, 4 right; 1, or 0 for an unknown
// player or action.
KV_EXPORT int32_t vlc_dvd_navigate(int32_t player, int32_t action) {
    VideoSlot* slot = videoSlot(player);
    if (!slot || action < 0 || action > 4) return 0;
    libvlc_media_player_navigate(slot->player, unsigned(action));
    return 1;
}

// The next chapter (step 1) or the previous one (-1); 1, or 0 for an unknown player.
KV_EXPORT int32_t vlc_chapter(int32_t player, int32_t step) {
    VideoSlot* slot = videoSlot(player);
    if (!slot || (step != 1 && step != -1)) return 0;
    if (step > 0) libvlc_media_player_next_chapter(slot->player);
    else libvlc_media_player_previous_chapter(slot->player);
    return 1;
}
