// Decoding streams of files: sound files (FLAC, WMA and the rest, recognised by their
// content), MIDI files, and tracker modules.
#include "bass.h"
#include "program_memory.h"
#include "audio/program_path.h"

using namespace kestrova;

namespace {

// A file (or the part of it from `offset`, `length` bytes, 0 for the rest) as a stream.
// The program names files only: a memory source (`memory` not 0) is refused.
int32_t fileStream(int32_t memory, const char* path, int32_t offset, int32_t length, int32_t flags) {
    if (memory != 0 || !path || !*path || offset < 0 || length < 0) return 0;
    std::string name = systemPath(path);
    return int32_t(BASS_StreamCreateFile(FALSE, name.c_str(), QWORD(offset), QWORD(length),
                                         DWORD(flags) & ~DWORD(BASS_UNICODE)));
}

}  // namespace

KV_EXPORT int32_t KVBASS_StreamCreateFile(int32_t memory, const char* path, int32_t offset, int32_t length,
                                          int32_t flags) {
    return fileStream(memory, path, offset, length, flags);
}

// MIDI files are played with the General MIDI sound font the audio library is set up with.
KV_EXPORT int32_t KVBASS_MidiStreamCreateFile(int32_t memory, const char* path, int32_t offset, int32_t length,
                                              int32_t flags) {
    return fileStream(memory, path, offset, length, flags);
}

KV_EXPORT int32_t KV_BASS_LoadFLac(const char* path, int32_t flags) { return fileStream(0, path, 0, 0, flags); }

KV_EXPORT int32_t KV_BASS_LoadWma(const char* path, int32_t flags) { return fileStream(0, path, 0, 0, flags); }

// A tracker module as a stream. The loop flag is dropped: a module plays to its end
// once, so a player stepping through a playlist moves on after it.
KV_EXPORT int32_t Kestrova_Music_Load(int32_t memory, const char* path, int32_t offset, int32_t length,
                                      int32_t flags, int32_t frequency) {
    if (memory != 0 || !path || !*path || offset < 0 || length < 0 || frequency < 0) return 0;
    std::string name = systemPath(path);
    DWORD mode = DWORD(flags) & ~DWORD(BASS_MUSIC_LOOP | BASS_UNICODE);
    return int32_t(BASS_MusicLoad(FALSE, name.c_str(), QWORD(offset), DWORD(length), mode, DWORD(frequency)));
}
