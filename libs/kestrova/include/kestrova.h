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
// Gives the byte offset found by the last GetFileEntry call on the same thread, held in a
// thread-local. It is -1 before any call and after a miss, since each call resets it first.
// Otherwise it is the record index times 24: the record at index 2 gives 48, and its id lies 12
// bytes further on. GetFileEntry binary-searches the ascending ids and falls back to a linear scan
// when that misses.
int32_t GetOffset(void);

// Library banks (library/: sorting.cpp, text_tables.cpp, folders.cpp, filtering.cpp,
// search.cpp, tag_texts.cpp, deletion.cpp, text_scan.cpp)
int32_t Sorter_Store_Lengths(int32_t bank, int32_t count);
int32_t Sorter(int32_t bank, int32_t count, int32_t position);
int32_t KV_SortList(int32_t bank, int32_t count);
int32_t ReverseBank(int32_t bank, int32_t count);
int32_t Sorter_Make_Offset_Table(int32_t records, int32_t table);
int32_t Sorter_Make_Offset_Table_Mp3(int32_t index, int32_t table);
int32_t Sorter_Make_Offset_Table_Dirs(int32_t index, int32_t table);
int32_t Make_First_Dir_Table(int32_t records, int32_t table);
int32_t FindDir(int32_t index, int32_t paths);
int32_t DirMatch(int32_t bank, const char* text);
int32_t Compare_Modified_Date(int32_t bank, int32_t offset, const char* time);
int32_t FilterFiltypes(int32_t bank, int32_t count, int32_t mask, int32_t result);
int32_t CopyFileListEntries(int32_t source, int32_t target);
int32_t CopyValidListTypeEntriesFromList(int32_t source, int32_t target, int32_t records);
int32_t CopyValidListTypeEntriesFromList_NoVideo(int32_t source, int32_t target, int32_t records);
int32_t Search_FirstPass(int32_t bank, int32_t table, const char* text, int32_t result);
int32_t Search_SecondPass_Dir(int32_t bank, int32_t table, const char* text, int32_t result);
int32_t KV_MatchText(int32_t bank, int32_t table, const char* text);
int32_t KV_MatchText_MakeCount(int32_t bank, int32_t table, int32_t result);
int32_t KV_FindTexts(int32_t bank, int32_t table, int32_t result);
int32_t Del_FindFiles(int32_t records, int32_t folder, int32_t ids);
int32_t Del_FileRecords(int32_t records, int32_t ids);
int32_t Del_Ids(int32_t bank, int32_t ids);
int32_t Del_TagRecords(int32_t bank, int32_t ids);
int32_t Del_FileNames(int32_t records, int32_t names);
int32_t Del_TagTexts(int32_t index, int32_t texts);
int32_t Del_RecountStyles(int32_t yearstyle, int32_t counts);
const char* KV_CleanString(const char* text);
int32_t AsciiOnly(int32_t source, int32_t target);
int32_t FindD(int32_t bank, int32_t position);
int32_t Comms_Search3(int32_t bank, const char* text, int32_t start);
int32_t Comms_Search1(int32_t bank);
int32_t Comms_Search2(int32_t bank, int32_t position);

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

// File icons of the desktop's icon theme (icons/file_icons.cpp)
int32_t WinIcon_Get(const char* path);
// Takes a handle from WinIcon_Get. Only the 64 newest icons are held, so a handle pushed out by 64
// later calls, or one already drawn, gives 0. The icon leaves the table before the runtime is
// checked, so a 0 from a runtime that isn't ready also discards it.
int32_t WinIcon_IconToTexture(int32_t icon, int32_t buffer);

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
// Audio tracks, subtitles, DVD menus and chapters (video_tracks.cpp)
int32_t vlc_get_track_count(int32_t player, int32_t kind);
int32_t vlc_get_track_id(int32_t player, int32_t kind, int32_t number);
const char* vlc_get_track_name(int32_t player, int32_t kind, int32_t number);
int32_t vlc_dvd_navigate(int32_t player, int32_t action);
int32_t vlc_chapter(int32_t player, int32_t step);
int32_t vlc_media_setup_audio(int32_t player, int32_t stream);
int32_t vlc_video_set_format(int32_t player, int32_t width, int32_t height, int32_t pitch);
int32_t vlc_set_buffers(int32_t player, int32_t first, int32_t second, int32_t third);
int32_t vlc_init_callbacks(int32_t player);
int32_t vlc_get_buffer_pitch(int32_t slot);
int32_t vlc_get_render_state(int32_t slot);
int32_t vlc_rotate_buffers(int32_t slot);
int32_t vlc_get_buffer(int32_t which, int32_t slot);

// Webcam frames (webcam_frame.cpp)
int32_t CopyWebcam(int32_t pixels, int32_t buffer, int32_t width, int32_t height);

// Audio over the audio library (audio/): streams (streams.cpp), positions
// (positions.cpp), CD tracks (cd_tracks.cpp), push streams (push_streams.cpp) and the
// microphone (microphone.cpp, mic_hub.cpp). Handles are the audio library's; a failure
// gives 0 (positions: -1).
int32_t KVBASS_StreamCreateFile(int32_t memory, const char* path, int32_t offset, int32_t length, int32_t flags);
int32_t KVBASS_MidiStreamCreateFile(int32_t memory, const char* path, int32_t offset, int32_t length, int32_t flags);
int32_t KV_BASS_LoadFLac(const char* path, int32_t flags);
int32_t KV_BASS_LoadWma(const char* path, int32_t flags);
int32_t Kestrova_Music_Load(int32_t memory, const char* path, int32_t offset, int32_t length, int32_t flags,
                            int32_t frequency);
int32_t KVBASS_ChannelSeconds2Bytes(int32_t channel, float seconds);
int32_t KVBASS_ChannelSetPosition(int32_t channel, int32_t position);
float KVBASS_ChannelBytes2Seconds(int32_t channel, int32_t position);
int32_t KVBASS_GetCdStream(int32_t drive, int32_t track, int32_t flags);
int32_t KVBASS_IsCdDrive(int32_t drive);
int32_t KVBASS_IsCdReady(int32_t drive);
int32_t KVBASS_PushStreamCreate(int32_t frequency, int32_t channels, int32_t flags);
int32_t KVBASS_StreamFlush(int32_t channel);
int32_t KVBASS_AddBufferToQueue(int32_t bank, int32_t length);
int32_t KVBASS_SetCallbackBank(int32_t bank);
int32_t KVBASS_RecordStart(int32_t frequency, int32_t channels, int32_t flags);
int32_t KVBASS_StreamCreate(int32_t frequency, int32_t channels, int32_t flags);
int32_t KV_Mic_Thread_Init(int32_t bank);
int32_t KV_Mic_End_Thread(void);
int32_t KVBASS_GrabMicSample(int32_t bank);
int32_t KVBASS_ResetMicTCPBuffer(void);
int32_t KVBASS_FreeMicSamples(void);
// The sound meter from FFT data (audio/vu_metre.cpp): 128 bars into a 128 x 32 buffer.
int32_t UpdateVuMetre(int32_t bank, int32_t buffer);

// Downloads (downloads/download_slots.cpp, downloads/version_request.cpp)
int32_t LoadVersion(int32_t bank, const char* url);
// Takes a handle from LoadVersion, whose handles start at 1 (0 meant the bank was under 16 bytes).
// The request leaves the table, then is cancelled and joined even if it has finished, and the
// result is 1 when complete() holds after the join. Closing the same handle again gives -1.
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

// Sockets (sockets/socket_setup.cpp, sockets/socket_records.cpp)
int32_t WSABank(int32_t bank);
int32_t Socket_CreateWindow(void);
int32_t Make_Socket(const char* address, int32_t port, int32_t listening, int32_t connect, int32_t peerPort);
int32_t Socket_Listen(int32_t socket, int32_t outgoing);
int32_t Close_Socket(int32_t socket);
int32_t Socket_SendData(int32_t socket, int32_t bank, int32_t offset, int32_t length);
int32_t Socket_DefineReadBank(int32_t socket, int32_t bank);
int32_t Sock_Register_Find_Offset(int32_t socket);
int32_t GetNextSocketRecord(int32_t socket, int32_t bank);
int32_t FreeSocketRecords(int32_t socket);
int32_t Socket_CloseWindow(void);
int32_t WSA_Cleanup(void);

#ifdef __cplusplus
}
#endif
