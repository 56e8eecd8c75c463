// Stream and module creation: files, memory, push streams and callback streams.
#include <cstring>
#include <cwchar>
#include <fstream>

#include "path_resolve.h"
#include "offline_clock.h"
#include "registry.h"
#include "sample_format.h"
#include "sound/engine/source.h"
#include "sound/engine/streams/push_channel.h"
#include "sound/engine/streams/source_channel.h"

using namespace tarsk::bass;
namespace audio = tarsk::audio;

namespace {

// Creation flags outside this mask are dropped before they are stored, so bytesPerSample, decode()
// and auto-free only see these bits.
constexpr DWORD kStreamFlags = BASS_SAMPLE_8BITS | BASS_SAMPLE_FLOAT | BASS_SAMPLE_MONO |
                               BASS_SAMPLE_LOOP | BASS_SAMPLE_3D | BASS_SAMPLE_SOFTWARE |
                               BASS_SAMPLE_FX | BASS_STREAM_PRESCAN | BASS_STREAM_AUTOFREE |
                               BASS_STREAM_DECODE;
constexpr DWORD kMusicModeFlags = BASS_MUSIC_RAMP | BASS_MUSIC_RAMPS | BASS_MUSIC_SURROUND |
                                  BASS_MUSIC_FT2MOD | BASS_MUSIC_PT1MOD | BASS_MUSIC_NONINTER |
                                  BASS_MUSIC_STOPBACK | BASS_MUSIC_NOSAMPLE;

// MO3 modules are reported with the IT bit added, UMX as MOD, and unlisted types as a generic
// stream.
DWORD ctypeOf(audio::SourceType type) {
  using T = audio::SourceType;
  switch (type) {
    case T::WavPcm: return BASS_CTYPE_STREAM_WAV_PCM;
    case T::WavFloat: return BASS_CTYPE_STREAM_WAV_FLOAT;
    case T::Aiff: return BASS_CTYPE_STREAM_AIFF;
    case T::Flac: return BASS_CTYPE_STREAM_FLAC;
    case T::OggVorbis: return BASS_CTYPE_STREAM_OGG;
    case T::Mp1: return BASS_CTYPE_STREAM_MP1;
    case T::Mp2: return BASS_CTYPE_STREAM_MP2;
    case T::Mp3: return BASS_CTYPE_STREAM_MP3;
    case T::Wma: return BASS_CTYPE_STREAM_WMA;
    case T::Aac: return BASS_CTYPE_STREAM_AAC;
    case T::Mp4: return BASS_CTYPE_STREAM_MP4;
    case T::ModuleMod: return BASS_CTYPE_MUSIC_MOD;
    case T::ModuleMtm: return BASS_CTYPE_MUSIC_MTM;
    case T::ModuleS3m: return BASS_CTYPE_MUSIC_S3M;
    case T::ModuleXm: return BASS_CTYPE_MUSIC_XM;
    case T::ModuleIt: return BASS_CTYPE_MUSIC_IT;
    case T::ModuleMo3: return BASS_CTYPE_MUSIC_MO3 | BASS_CTYPE_MUSIC_IT;
    case T::ModuleUmx: return BASS_CTYPE_MUSIC_MOD;
    case T::Midi: return BASS_CTYPE_STREAM_MIDI;
    case T::CdAudio: return BASS_CTYPE_STREAM_CD;
    default: return BASS_CTYPE_STREAM;
  }
}

// Converts with wcrtomb in the current C locale. Characters it cannot convert (result -1) are
// skipped, not reported.
std::string utf8FromWide(const wchar_t* w) {
  std::mbstate_t st{};
  std::string out;
  char buf[8];
  for (; *w; ++w) {
    size_t n = std::wcrtomb(buf, *w, &st);
    if (n != static_cast<size_t>(-1)) out.append(buf, n);
  }
  return out;
}

// The encoded bytes a caller names: a file path (whole or a range) or memory.
struct Input {
  std::string path;                 // set for a whole file
  std::vector<uint8_t> bytes;       // otherwise the data
  bool ok = false;
  int error = BASS_OK;
};

// For memory, length bytes are copied from file plus offset, and a length of 0 is refused. For a
// file, only the path is kept when both offset and length are 0; otherwise the range is read. For
// example, with a 1000-byte file, offset 200 and length 0 or 5000 both read 800 bytes, while
// offset 1200 fails with BASS_ERROR_FILEFORM.
Input readInput(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
  Input in;
  if (!file) { in.error = BASS_ERROR_ILLPARAM; return in; }
  if (mem) {
    if (length == 0) { in.error = BASS_ERROR_ILLPARAM; return in; }
    const auto* p = static_cast<const uint8_t*>(file) + offset;
    in.bytes.assign(p, p + length);
    in.ok = true;
    return in;
  }
  std::string name = (flags & BASS_UNICODE) ? utf8FromWide(static_cast<const wchar_t*>(file))
                                            : std::string(static_cast<const char*>(file));
  std::string path = resolvePath(name);
  // The file is opened even when only its path is kept, so an unreadable path fails here with
  // BASS_ERROR_FILEOPEN.
  std::ifstream f(path, std::ios::binary);
  if (!f) { in.error = BASS_ERROR_FILEOPEN; return in; }
  if (offset == 0 && length == 0) {
    in.path = path;
  } else {
    f.seekg(0, std::ios::end);
    auto size = static_cast<QWORD>(f.tellg());
    if (offset > size) { in.error = BASS_ERROR_FILEFORM; return in; }
    QWORD n = length == 0 ? size - offset : std::min(length, size - offset);
    in.bytes.resize(n);
    f.seekg(static_cast<std::streamoff>(offset));
    f.read(reinterpret_cast<char*>(in.bytes.data()), static_cast<std::streamsize>(n));
    // A short read shrinks the buffer to the bytes that actually arrived.
    in.bytes.resize(static_cast<size_t>(f.gcount()));
  }
  in.ok = true;
  return in;
}

// Must be called with the state lock held, since addChannel changes the handle table. The loop
// flag on the channel comes from BASS_SAMPLE_LOOP.
DWORD addSourceChannel(std::unique_ptr<audio::Source> source, Kind kind, DWORD flags,
                       const std::string& filename) {
  ChannelEntry entry;
  entry.kind = kind;
  entry.ctype = ctypeOf(source->type());
  entry.origres = static_cast<DWORD>(source->originalBits());
  entry.channel = std::make_shared<audio::SourceChannel>(std::move(source));
  entry.channel->loop = flags & BASS_SAMPLE_LOOP;
  entry.flags = flags;
  entry.filename = filename;
  return addChannel(std::move(entry));
}

}  // namespace

extern "C" HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                                         DWORD flags) {
  {
    auto g = lockState();
    // Checked under a short lock; the file is read without holding it.
    if (!state().initialised) return fail<HSTREAM>(BASS_ERROR_INIT, 0);
  }
  Input in = readInput(mem, file, offset, length, flags);
  if (!in.ok) return fail<HSTREAM>(in.error, 0);
  // Decoding starts outside the lock: opening a file may take a while.
  auto source = in.path.empty() ? audio::openSourceMemory(std::move(in.bytes))
                                : audio::openSourceFile(in.path);
  if (!source) return fail<HSTREAM>(BASS_ERROR_FILEFORM, 0);
  auto g = lockState();
  // in.path is empty for memory and range input, so BASS_ChannelGetInfo reports no file name for
  // them.
  DWORD handle = addSourceChannel(std::move(source), Kind::Stream, flags & kStreamFlags, in.path);
  setError(BASS_OK);
  return handle;
}

extern "C" HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length,
                                 DWORD flags, DWORD freq) {
  int rate;
  {
    auto g = lockState();
    if (!state().initialised) return fail<HMUSIC>(BASS_ERROR_INIT, 0);
    // Read under the lock, then passed to the decoder as the module's rendering rate.
    rate = freq ? static_cast<int>(freq) : state().engine.rate();
  }
  Input in = readInput(mem, file, offset, length, flags);
  if (!in.ok) return fail<HMUSIC>(in.error, 0);
  audio::OpenOptions options;
  // BASS_MUSIC_LOOP goes to the decoder, not to the channel.
  options.loopModule = flags & BASS_MUSIC_LOOP;
  options.moduleRate = rate;
  auto source = in.path.empty() ? audio::openModuleMemory(std::move(in.bytes), options)
                                : audio::openModuleFile(in.path, options);
  if (!source) return fail<HMUSIC>(BASS_ERROR_FILEFORM, 0);
  auto g = lockState();
  // The module decoder loops by itself; the channel does not rewind it.
  DWORD handle = addSourceChannel(std::move(source), Kind::Music,
                                  flags & (kStreamFlags | kMusicModeFlags), in.path);
  // Overrides the loop flag that addSourceChannel set from BASS_SAMPLE_LOOP.
  findChannel(handle)->channel->loop = false;
  setError(BASS_OK);
  return handle;
}

namespace {

// Each call allocates a buffer sized in the stream's own format and passes it to the user's
// procedure. The END bit sets last. The byte count is capped at the buffer size and rounded down
// to whole frames. For 16-bit stereo and 1024 frames the buffer is 4096 bytes; a return of 1026
// gives 256 frames, and the 2 extra bytes are dropped.
DWORD callbackFrames(HSTREAM handle, STREAMPROC proc, void* user, int bps, int channels,
                     float* out, size_t frames, bool& last) {
  std::vector<uint8_t> buffer(frames * channels * bps);
  DWORD got = proc(handle, buffer.data(), static_cast<DWORD>(buffer.size()), user);
  if (got & BASS_STREAMPROC_END) last = true;
  size_t bytes = std::min<size_t>(got & ~BASS_STREAMPROC_END, buffer.size());
  size_t n = bytes / (static_cast<size_t>(channels) * bps);
  toFloat(buffer.data(), out, n * channels, bps);
  return static_cast<DWORD>(n);
}

}  // namespace

extern "C" HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC proc,
                                     void* user) {
  auto g = lockState();
  State& s = state();
  if (!s.initialised) return fail<HSTREAM>(BASS_ERROR_INIT, 0);
  // Rates from 1 to 384000 Hz and 1 to 32 channels are accepted.
  if (freq < 1 || freq > 384000 || chans < 1 || chans > 32) return fail<HSTREAM>(BASS_ERROR_FORMAT, 0);
  ChannelEntry entry;
  entry.flags = flags & kStreamFlags;
  entry.ctype = BASS_CTYPE_STREAM;
  // Gives 32, 8 or 16 bits, following bytesPerSample.
  entry.origres = static_cast<DWORD>(bytesPerSample(flags) * 8);
  entry.proc = proc;
  int rate = static_cast<int>(freq), channels = static_cast<int>(chans);
  // Push and dummy streams both get a queue channel, but only STREAMPROC_PUSH streams accept data
  // in BASS_StreamPutData.
  if (proc == STREAMPROC_PUSH || proc == STREAMPROC_DUMMY) {
    entry.channel = std::make_shared<audio::PushChannel>(rate, channels);
    DWORD handle = addChannel(std::move(entry));
    setError(BASS_OK);
    return handle;
  }
  // The callback needs its handle before the entry is added. The value is read under the lock
  // taken at the start of this call, and addChannel assigns nextHandle, so the lambda captures the
  // handle that addChannel returns.
  DWORD handle = s.nextHandle;  // the handle addChannel will give
  int bps = bytesPerSample(flags);
  entry.channel = std::make_shared<audio::CallbackChannel>(
      rate, channels, [handle, proc, user, bps, channels](float* out, size_t frames, bool& last) {
        return callbackFrames(handle, proc, user, bps, channels, out, frames, last);
      });
  addChannel(std::move(entry));
  setError(BASS_OK);
  return handle;
}

// Only push streams accept data. The END bit in length marks the last data. The byte count must be
// whole frames: at 16-bit stereo (4 bytes per frame), 1002 bytes fails with BASS_ERROR_ILLPARAM.
extern "C" DWORD BASS_StreamPutData(HSTREAM handle, const void* buffer, DWORD length) {
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  if (!e) return fail<DWORD>(BASS_ERROR_HANDLE, static_cast<DWORD>(-1));
  if (e->proc != STREAMPROC_PUSH || e->kind != Kind::Stream)
    return fail<DWORD>(BASS_ERROR_NOTAVAIL, static_cast<DWORD>(-1));
  auto& push = static_cast<audio::PushChannel&>(*e->channel);
  bool last = length & BASS_STREAMPROC_END;
  DWORD bytes = length & ~BASS_STREAMPROC_END;
  int64_t frameBytes = bytesPerFrame(*e);
  if (bytes % frameBytes != 0 || (bytes && !buffer)) return fail<DWORD>(BASS_ERROR_ILLPARAM, static_cast<DWORD>(-1));
  size_t frames = bytes / static_cast<size_t>(frameBytes);
  std::vector<float> data(frames * push.channels());
  // Zero frames is allowed, so a call can carry only the END mark.
  if (frames) toFloat(buffer, data.data(), data.size(), bytesPerSample(e->flags));
  push.push(data.data(), frames, last);
  setError(BASS_OK);
  // Returns the bytes still queued after this push, counted in the stream's own format.
  return static_cast<DWORD>(push.queuedFrames() * frameBytes);
}

extern "C" BOOL BASS_StreamFree(HSTREAM handle) {
  // Renders the output due so far, so a channel freed now is still heard up to this moment.
  offlineClockCatchUp();
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  // Any non-record channel is accepted here, music included.
  if (!e || e->kind == Kind::Record) return failed(BASS_ERROR_HANDLE);
  freeChannel(handle);
  return succeeded();
}

extern "C" BOOL BASS_MusicFree(HMUSIC handle) {
  offlineClockCatchUp();
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  // Only music channels can be freed through this call.
  if (!e || e->kind != Kind::Music) return failed(BASS_ERROR_HANDLE);
  freeChannel(handle);
  return succeeded();
}
