// The helper library's functions as C declarations, by group (the source file of each
// group is named beside it). Integers are the program's 32-bit values: banks go as bank
// handles, windows as X window ids, buffers as the runtime's buffer handles.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Window and system (window_control.cpp, app_icon.cpp, desktop_grab.cpp, system_info.cpp)
int32_t KVFindWindow(const char* title);
int32_t Hide_Window(int32_t window);
int32_t KV_GetWindowLong(int32_t window);
int32_t KV_SetWindowLong(int32_t window, int32_t width, int32_t height);
int32_t KV_SetWindowLong2(int32_t window, int32_t style);
int32_t UpdateWinWindow(int32_t window);
int32_t WinWindowToFront(int32_t window);
int32_t IsWindowMinimized(int32_t window);
int32_t WindowPos(int32_t window, int32_t x, int32_t y);
int32_t SetCloseRoutines(int32_t window);
int32_t KV_CloseRequested(void);
int32_t GetKestIcon(const char* path);
int32_t AppIcon(int32_t window);
int32_t MakeTrayIcon(int32_t window);
int32_t KillTrayIcon(int32_t window);
int32_t RefreshTaskbarNotificationArea(int32_t window);
int32_t Grab_Desktop(int32_t bank, int32_t size);
int32_t Grabbed_To_Texture(int32_t bank, int32_t buffer, int32_t width, int32_t height);
const char* KV_GetLocalIp(void);
int32_t KV_SpinDownCheck(const char* devicePath);
int32_t KV_SpinDownGetResult(const char* devicePath);

// Memory, text and randomness (memory_text.cpp)
int32_t peekyint(int32_t address);
int32_t Peekybyte(int32_t address);
int32_t StringToBank2(int32_t bank, const char* text);
const char* Lowercase(const char* text);
void SeedRand(int32_t seed);
int32_t RandMax(int32_t n);

// Clipboard (clipboard.cpp)
const char* Get_Clipboard(void);
int32_t Set_Clipboard(const char* text, int32_t length);
int32_t Is_AlphaNumeric(int32_t character);

// Library file records (file_records.cpp)
int32_t GetFileEntry(int32_t records, int32_t id);
int32_t GetOffset(void);

// Mesh register (mesh_register.cpp)
int32_t KV_Register_FindZero(int32_t bank);
int32_t KV_Register_FindMesh(int32_t bank, int32_t entity);
int32_t KV_UnRegister_Handle(int32_t bank, int32_t entity);

// Textures (textures.cpp)
int32_t alphatexbuff(int32_t buffer, int32_t width, int32_t height);
int32_t alphatexbuff_kvlogo(int32_t bank, int32_t offset, int32_t buffer);
int32_t Get_KVTex(int32_t bank, int32_t offset, int32_t buffer);
int32_t fonttex(int32_t buffer, int32_t bank, int32_t offset);
int32_t TexFilter1(int32_t device);
int32_t TexFilter2(void);

// Pictures (pictures/): decoding on a worker, bitmap sizes, conversion into a locked buffer
int32_t Preload_FreeImage(void);
int32_t OpenMemory_Init(int32_t control);
int32_t DibWidth(int32_t bitmap);
int32_t DibHeight(int32_t bitmap);
int32_t DibToTex(int32_t bitmap, int32_t width, int32_t height, int32_t buffer);
int32_t DibToTex_Init(int32_t bitmap, int32_t width, int32_t height, int32_t buffer, int32_t control);
int32_t DibToTex_End(int32_t control);

// Text files (text/text_scan.cpp)
int32_t Text_Scan(int32_t chunk, int32_t length, int32_t carry, int32_t offsets, int32_t position);

// Video (video/): the shared library instance and its plug-ins (video_library.cpp),
// players by slot (video_players.cpp), frames (video_frames.cpp), sound (video_sound.cpp)
int32_t vlc_installed(void);
const char* vlc_to_install(void);
int32_t vlc_init(void);
int32_t vlc_init_process(const char* path, int32_t buffer);
int32_t vlc_is_loaded(void);
int32_t vlc_end(void);
int32_t vlc_get_handle(int32_t index);
int32_t vlc_get_free_index(void);
int32_t vlc_media_new_path(int32_t index, const char* path);
int32_t vlc_media_new_location(int32_t index, const char* address);
int32_t vlc_media_player_play(int32_t player);
int32_t vlc_media_player_pause(int32_t player);
int32_t vlc_media_player_stop(int32_t player);
int32_t vlc_media_player_release(int32_t player);
int32_t vlc_media_player_get_state(int32_t player);
int32_t vlc_media_player_get_length(int32_t player);
int32_t vlc_media_player_set_position(int32_t player, float fraction);
int32_t vlc_video_get_width(int32_t player);
int32_t vlc_video_get_height(int32_t player);
int32_t vlc_get_buffering_info(int32_t player);
int32_t vlc_get_time(int32_t video, int32_t player);
int32_t vlc_set_track(int32_t player, int32_t track);
int32_t vlc_set_subtitle(int32_t index);
int32_t vlc_disable_dvdmouse(int32_t player);
int32_t vlc_media_setup_audio(int32_t player, int32_t stream);
int32_t vlc_video_set_format(int32_t player, int32_t width, int32_t height, int32_t pitch);
int32_t vlc_set_buffers(int32_t player, int32_t first, int32_t second, int32_t third);
int32_t vlc_init_callbacks(int32_t player);
int32_t vlc_get_buffer_pitch(int32_t slot);
int32_t vlc_get_render_state(int32_t slot);
int32_t vlc_rotate_buffers(int32_t slot);
int32_t vlc_get_buffer(int32_t which, int32_t slot);

// Downloads (downloads/download_slots.cpp, downloads/version_request.cpp)
int32_t LoadVersion(int32_t bank, const char* url);
int32_t LoadVersion_CloseThread(int32_t handle);
int32_t Download_Init_Thread(void);
int32_t Download_Init_Dl(int32_t urlBank, int32_t slot);
int32_t Download_Check_Error(int32_t slot);
int32_t Download_Check_Success(int32_t slot);
int32_t Download_Get_Handle(int32_t slot);
int32_t Download_Start_Thread2(int32_t slot, int32_t chunkBank);
int32_t Download_IsPaused(int32_t slot);
int32_t Download_GetChunkSize(int32_t slot);
int32_t Download_UnPause(int32_t slot);
int32_t Download_IsEnded(int32_t slot);
int32_t Download_Close_Loose_Thread(int32_t slot);
int32_t Download_Reset_Index(int32_t slot);
int32_t Download_End_Thread(void);
int32_t Download_No_Loose_Threads(void);

#ifdef __cplusplus
}
#endif
