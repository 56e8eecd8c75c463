// Channel control: play, pause, stop, state, positions, information, attributes.
#include <cmath>
#include <cstdint>

#include "bass_fx.h"
#include "offline_clock.h"
#include "registry.h"
#include "sound/engine/streams/reverse_channel.h"
#include "sound/engine/streams/tempo_channel.h"

using namespace tarsk::bass;
namespace audio = tarsk::audio;

namespace {
// All bits set, returned by the length and position queries when they fail.
constexpr QWORD kNoPosition = static_cast<QWORD>(-1);
}

extern "C" BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  // Output due so far is rendered with the old settings before this call changes them.
  offlineClockCatchUp();
  auto g = lockState();
  State& s = state();
  ChannelEntry* e = findChannel(handle);
  if (!e) return failed(BASS_ERROR_HANDLE);
  if (e->kind == Kind::Record) {  // the capture callback keeps data only while playing
    e->channel->state = audio::ChannelState::Playing;
    return succeeded();
  }
  // Record channels are handled above this check, so they can play without the output being
  // initialised.
  if (!s.initialised) return failed(BASS_ERROR_INIT);
  if (e->decode()) return failed(BASS_ERROR_DECODE);
  auto& ch = *e->channel;
  // A channel that has ended plays again from the start even when restart is FALSE, and its
  // effects start fresh.
  if (restart || ch.ended()) {
    ch.seek(0);
    ch.resetEffects();
  }
  s.engine.play(e->channel);
  return succeeded();
}

extern "C" BOOL BASS_ChannelPause(DWORD handle) {
  offlineClockCatchUp();
  auto g = lockState();
  State& s = state();
  ChannelEntry* e = findChannel(handle);
  if (!e) return failed(BASS_ERROR_HANDLE);
  if (e->kind == Kind::Record) {
    e->channel->state = audio::ChannelState::Paused;
    return succeeded();
  }
  if (e->decode()) return failed(BASS_ERROR_DECODE);
  // Pausing a channel that is not playing, or is already paused, fails with BASS_ERROR_NOPLAY.
  if (!s.engine.isPlaying(*e->channel) || e->channel->state == audio::ChannelState::Paused)
    return failed(BASS_ERROR_NOPLAY);
  s.engine.pause(*e->channel);
  return succeeded();
}

extern "C" BOOL BASS_ChannelStop(DWORD handle) {
  offlineClockCatchUp();
  auto g = lockState();
  State& s = state();
  ChannelEntry* e = findChannel(handle);
  if (!e) return failed(BASS_ERROR_HANDLE);
  if (e->kind == Kind::Record) {
    e->channel->state = audio::ChannelState::Stopped;
    return succeeded();
  }
  s.engine.stop(*e->channel);
  return succeeded();
}

extern "C" DWORD BASS_ChannelIsActive(DWORD handle) {
  offlineClockCatchUp();
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  if (!e) return fail<DWORD>(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
  setError(BASS_OK);
  const auto& ch = *e->channel;
  // The engine does not drive decode channels, so their state comes only from whether the source
  // has ended.
  if (e->decode() && e->kind != Kind::Record) return ch.ended() ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING;
  switch (ch.state) {
    case audio::ChannelState::Playing: return BASS_ACTIVE_PLAYING;
    case audio::ChannelState::Stalled: return BASS_ACTIVE_STALLED;
    case audio::ChannelState::Paused: return BASS_ACTIVE_PAUSED;
    default: return BASS_ACTIVE_STOPPED;
  }
}

extern "C" QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  if (!e) return fail<QWORD>(BASS_ERROR_HANDLE, kNoPosition);
  if (mode != BASS_POS_BYTE) return fail<QWORD>(BASS_ERROR_NOTAVAIL, kNoPosition);
  // Length does not depend on time, so this call does not catch up the offline clock. For example,
  // a float stereo channel has 8 bytes per frame, so the limit is INT64_MAX / 8 frames.
  int64_t frames = e->channel->lengthFrames();
  // A damaged file may claim a length whose byte count no 64-bit value holds.
  if (frames < 0 || frames > INT64_MAX / bytesPerFrame(*e)) return fail<QWORD>(BASS_ERROR_NOTAVAIL, kNoPosition);
  setError(BASS_OK);
  return static_cast<QWORD>(frames * bytesPerFrame(*e));
}

extern "C" QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
  offlineClockCatchUp();
  auto g = lockState();
  State& s = state();
  ChannelEntry* e = findChannel(handle);
  if (!e) return fail<QWORD>(BASS_ERROR_HANDLE, kNoPosition);
  if (mode != BASS_POS_BYTE) return fail<QWORD>(BASS_ERROR_NOTAVAIL, kNoPosition);
  // Decode channels report how far they have been read. Other channels report the position the
  // engine has played.
  int64_t frames = e->decode() ? e->channel->positionFrames() : s.engine.playedPosition(*e->channel);
  setError(BASS_OK);
  return static_cast<QWORD>(frames * bytesPerFrame(*e));
}

extern "C" BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
  offlineClockCatchUp();
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  if (!e) return failed(BASS_ERROR_HANDLE);
  if (mode != BASS_POS_BYTE) return failed(BASS_ERROR_NOTAVAIL);
  if (e->kind == Kind::Record) return failed(BASS_ERROR_NOTAVAIL);
  // The byte position is rounded down to a whole frame. At 16-bit stereo (4 bytes per frame), a
  // position of 1003 gives frame 250.
  int64_t frame = static_cast<int64_t>(pos / static_cast<QWORD>(bytesPerFrame(*e)));
  if (!e->channel->seek(frame)) return failed(BASS_ERROR_POSITION);
  return succeeded();
}

extern "C" double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  if (!e) return fail<double>(BASS_ERROR_HANDLE, -1.0);
  setError(BASS_OK);
  // A partial frame is dropped before the division. At 44100 Hz 16-bit stereo, 176400 bytes gives
  // 44100 frames, which is 1.0 second.
  return static_cast<double>(pos / static_cast<QWORD>(bytesPerFrame(*e))) / e->channel->rate();
}

extern "C" QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos) {
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  if (!e) return fail<QWORD>(BASS_ERROR_HANDLE, kNoPosition);
  // Written as !(pos >= 0) so that NaN is rejected along with negative values.
  if (!(pos >= 0)) return fail<QWORD>(BASS_ERROR_ILLPARAM, kNoPosition);
  setError(BASS_OK);
  // At 44100 Hz 16-bit stereo, 0.5 s floors to 22050 frames, which is 88200 bytes.
  auto frames = static_cast<QWORD>(std::floor(pos * e->channel->rate()));
  return frames * static_cast<QWORD>(bytesPerFrame(*e));
}

extern "C" BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  if (!e) return failed(BASS_ERROR_HANDLE);
  if (!info) return failed(BASS_ERROR_ILLPARAM);
  info->freq = static_cast<DWORD>(e->channel->rate());
  info->chans = static_cast<DWORD>(e->channel->channels());
  info->flags = e->flags;
  info->ctype = e->ctype;
  info->origres = e->origres;
  info->plugin = 0;
  info->sample = 0;
  // The name is copied to memory below 4 GiB that stays valid. Channels with no file name report a
  // null pointer.
  info->filename = e->filename.empty() ? nullptr : lowText(e->filename);
  return succeeded();
}

extern "C" BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
  offlineClockCatchUp();
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  if (!e) return failed(BASS_ERROR_HANDLE);
  // A non-finite value is rejected before any attribute is looked at, even for attributes the
  // channel lacks.
  if (!std::isfinite(value)) return failed(BASS_ERROR_ILLPARAM);
  auto& ch = *e->channel;
  // Each cast gives null unless the channel supports that attribute group; in that case the tempo
  // and reverse attributes fail with BASS_ERROR_ILLTYPE.
  auto* tempo = dynamic_cast<audio::TempoChannel*>(&ch);
  auto* reverse = dynamic_cast<audio::ReverseChannel*>(&ch);
  switch (attrib) {
    case BASS_ATTRIB_FREQ:
      // Zero restores the channel's own rate. Any other value is kept within 100 to 384000 Hz.
      ch.frequency = value == 0 ? static_cast<float>(ch.rate()) : std::clamp(value, 100.0f, 384000.0f);
      return succeeded();
    case BASS_ATTRIB_VOL:
      // Volume has no upper limit; negative values become 0.
      ch.volume = std::max(0.0f, value);
      return succeeded();
    case BASS_ATTRIB_PAN:
      ch.pan = std::clamp(value, -1.0f, 1.0f);
      return succeeded();
    case BASS_ATTRIB_TEMPO:
      if (!tempo) return failed(BASS_ERROR_ILLTYPE);
      tempo->setTempoPercent(value);
      return succeeded();
    case BASS_ATTRIB_TEMPO_PITCH:
      if (!tempo) return failed(BASS_ERROR_ILLTYPE);
      tempo->setPitchSemitones(value);
      return succeeded();
    case BASS_ATTRIB_TEMPO_FREQ:
      if (!tempo) return failed(BASS_ERROR_ILLTYPE);
      // As with BASS_ATTRIB_FREQ, zero means the channel's own rate.
      tempo->setRateFrequency(value == 0 ? static_cast<float>(ch.rate()) : value);
      return succeeded();
    case BASS_ATTRIB_REVERSE_DIR:
      if (!reverse) return failed(BASS_ERROR_ILLTYPE);
      // Only the sign matters: 0 and positive values both mean forward.
      reverse->setDirection(value < 0 ? -1 : 1);
      return succeeded();
    default:
      return failed(BASS_ERROR_ILLTYPE);
  }
}

extern "C" BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value) {
  auto g = lockState();
  ChannelEntry* e = findChannel(handle);
  if (!e) return failed(BASS_ERROR_HANDLE);
  if (!value) return failed(BASS_ERROR_ILLPARAM);
  auto& ch = *e->channel;
  auto* tempo = dynamic_cast<audio::TempoChannel*>(&ch);
  auto* reverse = dynamic_cast<audio::ReverseChannel*>(&ch);
  switch (attrib) {
    case BASS_ATTRIB_FREQ: *value = ch.frequency; break;
    case BASS_ATTRIB_VOL: *value = ch.volume; break;
    case BASS_ATTRIB_PAN: *value = ch.pan; break;
    case BASS_ATTRIB_TEMPO:
      if (!tempo) return failed(BASS_ERROR_ILLTYPE);
      *value = tempo->tempoPercent();
      break;
    case BASS_ATTRIB_TEMPO_PITCH:
      if (!tempo) return failed(BASS_ERROR_ILLTYPE);
      *value = tempo->pitchSemitones();
      break;
    case BASS_ATTRIB_TEMPO_FREQ:
      if (!tempo) return failed(BASS_ERROR_ILLTYPE);
      *value = tempo->rateFrequency();
      break;
    case BASS_ATTRIB_REVERSE_DIR:
      if (!reverse) return failed(BASS_ERROR_ILLTYPE);
      *value = static_cast<float>(reverse->direction());
      break;
    default:
      return failed(BASS_ERROR_ILLTYPE);
  }
  return succeeded();
}
