// Audio CD tracks as decoding streams. Drives are numbered from 0 among the CD drives
// the audio library lists (cue sheet images first), tracks from 0 on the disc.
#include "bass_tarsk.h"
#include "program_memory.h"

KV_EXPORT int32_t KVBASS_GetCdStream(int32_t drive, int32_t track, int32_t flags) {
    if (drive < 0 || track < 0) return 0;
    return int32_t(TarskBassCd_StreamCreate(DWORD(drive), DWORD(track), DWORD(flags)));
}

KV_EXPORT int32_t KVBASS_IsCdDrive(int32_t drive) {
    return drive >= 0 && DWORD(drive) < TarskBassCd_DriveCount() ? 1 : 0;
}

// The number of audio tracks on the disc in the drive: 0 when there is no drive, no
// disc, or no audio on it.
KV_EXPORT int32_t KVBASS_IsCdReady(int32_t drive) {
    if (!KVBASS_IsCdDrive(drive)) return 0;
    return int32_t(TarskBassCd_TrackCount(DWORD(drive)));
}
