// The video library's readiness and its one shared instance. The plug-ins a player needs
// (file and web access, DVD folders, the demuxers and decoders, frame conversion and the
// memory outputs for frames and sound) are files in the library's plug-in folder:
// $VLC_PLUGIN_PATH, else "vlc/plugins" beside the library itself.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "program_memory.h"
#include "video/video_library.h"
#include "video/video_slots.h"

using namespace kestrova;

namespace {

constexpr const char* kNeededPlugins[] = {
    "access/libfilesystem_plugin.so", "access/libhttp_plugin.so",     "access/libdvdnav_plugin.so",
    "demux/libmp4_plugin.so",         "demux/libavformat_plugin.so",  "codec/libavcodec_plugin.so",
    "video_chroma/libswscale_plugin.so", "video_output/libvmem_plugin.so", "audio_output/libamem_plugin.so",
};

std::filesystem::path pluginFolder() {
    if (const char* set = std::getenv("VLC_PLUGIN_PATH"); set && *set) return set;
    Dl_info library{};
    if (!dladdr(reinterpret_cast<void*>(&libvlc_new), &library) || !library.dli_fname) return {};
    return std::filesystem::path(library.dli_fname).parent_path() / "vlc" / "plugins";
}

// The first plug-in folder or file that is missing, or "".
std::string firstMissingPlugin() {
    std::filesystem::path folder = pluginFolder();
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return folder.string() + "/";
    for (const char* plugin : kNeededPlugins) {
        std::filesystem::path file = folder / plugin;
        if (!std::filesystem::is_directory(file.parent_path(), error)) return file.parent_path().string() + "/";
        if (!std::filesystem::is_regular_file(file, error)) return file.string();
    }
    return "";
}

enum Loading : int32_t { kNotStarted = 0, kLoaded = 1, kStarting = 2 };

std::mutex guard;
std::atomic<libvlc_instance_t*> instance{nullptr};
std::atomic<int32_t> loading{kNotStarted};
std::thread* starter = nullptr;

libvlc_instance_t* newInstance() {
    // Sound goes only to a push stream (vlc_media_setup_audio), never to a device.
    const char* options[] = {"--quiet", "--no-video-title-show", "--no-xlib", "--no-osd", "--no-stats", "--aout=adummy"};
    return libvlc_new(int(std::size(options)), options);
}

// Opens the file once so its demuxer and decoders are loaded before the first player.
void preload(libvlc_instance_t* library, const std::string& path) {
    if (path.empty()) return;
    libvlc_media_t* media = libvlc_media_new_path(library, path.c_str());
    if (!media) return;
    libvlc_media_parse_with_options(media, libvlc_media_parse_local, 10000);
    for (int waited = 0; waited < 1000 && libvlc_media_get_parsed_status(media) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    libvlc_media_parse_stop(media);
    libvlc_media_release(media);
}

}  // namespace

namespace kestrova {

libvlc_instance_t* videoLibrary() { return instance.load(); }

}  // namespace kestrova

// 1 when every plug-in folder and file the players need exists, else 0.
KV_EXPORT int32_t vlc_installed() { return firstMissingPlugin().empty() ? 1 : 0; }

// The first missing plug-in folder (ending in "/") or file, or "" when none is missing.
KV_EXPORT const char* vlc_to_install() { return stringResult(firstMissingPlugin()); }

// Starts the shared instance at once; 1 when it runs (also when it already did), else 0.
KV_EXPORT int32_t vlc_init() {
    std::lock_guard lock(guard);
    if (loading == kStarting) return 0;
    if (!instance) instance = newInstance();
    loading = instance ? kLoaded : kNotStarted;
    return instance ? 1 : 0;
}

// Starts the shared instance on a thread and preloads the video at `path` with it; 1 when
// the thread started. The buffer is not needed: the preload decodes no frame.
KV_EXPORT int32_t vlc_init_process(const char* path, int32_t /*buffer*/) {
    std::lock_guard lock(guard);
    if (instance || loading == kStarting) return 0;
    loading = kStarting;
    starter = new std::thread([file = std::string(path ? path : "")] {
        libvlc_instance_t* made = newInstance();
        if (made) preload(made, file);
        instance = made;
        loading = made ? kLoaded : kNotStarted;
    });
    return 1;
}

// 0 not started, 2 while vlc_init_process is starting it, 1 running.
KV_EXPORT int32_t vlc_is_loaded() { return loading.load(); }

// Non-zero once the shared instance runs (the slot does not matter: players share it).
KV_EXPORT int32_t vlc_get_handle(int32_t /*index*/) { return instance ? 1 : 0; }

// Releases every player and the instance; 1, or 0 when it was not running.
KV_EXPORT int32_t vlc_end() {
    std::lock_guard lock(guard);
    if (starter) {
        starter->join();
        delete starter;
        starter = nullptr;
    }
    if (!instance) return 0;
    for (int32_t handle = 1; handle <= kVideoSlots; ++handle) releaseVideoSlot(*videoSlot(handle, false));
    libvlc_release(instance.exchange(nullptr));
    loading = kNotStarted;
    return 1;
}
