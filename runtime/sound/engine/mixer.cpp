/*
 * Mixes every playing channel into interleaved stereo float blocks, resampling each one with a
 * 32.32 fixed-point read position kept in the channel's MixState. render() walks the list of
 * channels. mixChannel() interpolates linearly between the two frames around the read position.
 * refill() slides the buffer and pulls more from the channel when fewer than two frames lie ahead.
 * A channel whose data runs out is marked Stopped, dropped from the list and reported through
 * onEnded.
 */
#include "sound/engine/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarsk::audio {
namespace {
constexpr size_t kPullFrames = 1024;
constexpr int kPhaseBits = Channel::MixState::kPhaseBits;
constexpr uint64_t kPhaseOne = uint64_t{1} << kPhaseBits;

// Two floats (a stereo frame) in one register.
using Pair = float __attribute__((vector_size(8)));
Pair loadPair(const float* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void storePair(float* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// The fraction of a phase as a float: its top 24 bits, which a float holds exactly.
float fraction(uint64_t phase) {
  // Shifting the low 32 bits right by 8 keeps 24 bits: a fraction of 0x80000000 becomes 0x800000,
  // which times 2^-24 gives 0.5.
  return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(phase) >> 8)) * (1.0f / (1 << 24));
}
}

void Mixer::add(const std::shared_ptr<Channel>& channel) {
  if (!contains(channel.get())) playing_.push_back(channel);
}

void Mixer::remove(const Channel* channel) {
  playing_.erase(std::remove_if(playing_.begin(), playing_.end(),
                                [channel](const auto& c) { return c.get() == channel; }),
                 playing_.end());
}

bool Mixer::contains(const Channel* channel) const {
  return std::any_of(playing_.begin(), playing_.end(),
                     [channel](const auto& c) { return c.get() == channel; });
}

void Mixer::render(float* out, size_t frames) {
  std::memset(out, 0, frames * 2 * sizeof(float));
  for (size_t i = 0; i < playing_.size();) {
    Channel& ch = *playing_[i];
    // Paused and Stopped channels stay in the list but add nothing to the block.
    if (ch.state == ChannelState::Paused || ch.state == ChannelState::Stopped) { ++i; continue; }
    if (mixChannel(ch, out, frames)) {
      ++i;
    } else {
      ch.state = ChannelState::Stopped;
      // The copied pointer keeps the channel alive through onEnded after the erase; i is not
      // advanced because the next channel has moved into slot i.
      std::shared_ptr<Channel> ended = playing_[i];
      playing_.erase(playing_.begin() + static_cast<std::ptrdiff_t>(i));
      if (onEnded) onEnded(*ended);
    }
  }
}

// Keeps the frame under the read position and appends newly pulled frames.
bool Mixer::refill(Channel& ch) {
  auto& m = ch.mix;
  int nc = ch.channels();
  // The buffer holds kPullFrames plus two frames: the frame under the read position and the next
  // one, which interpolation needs.
  if (m.buffer.size() < (kPullFrames + 2) * nc) m.buffer.assign((kPullFrames + 2) * nc, 0.0f);
  // Example: with have 1026 and read frame 1025, the last frame moves to index 0, have becomes 1
  // and there is room for 1025 new frames; the phase keeps its fraction.
  size_t keep = std::min(m.frame(), m.have);
  if (keep > 0) {
    std::memmove(m.buffer.data(), m.buffer.data() + keep * nc, (m.have - keep) * nc * sizeof(float));
    m.have -= keep;
    m.phase -= static_cast<uint64_t>(keep) << kPhaseBits;
  }
  size_t room = kPullFrames + 2 - m.have;
  size_t got = ch.pull(m.buffer.data() + m.have * nc, room);
  // Pulled frames enter the analyser history as they land in the buffer, before any resampling.
  ch.recordOutput(m.buffer.data() + m.have * nc, got);
  m.have += got;
  return got > 0;
}

bool Mixer::mixChannel(Channel& ch, float* out, size_t frames) {
  auto& m = ch.mix;
  int nc = ch.channels();
  // The step per output frame is frequency over output rate in 32.32 fixed point, so 44100 Hz data
  // at a 48000 Hz output advances about 0.919 frames. Frequencies under 1 Hz count as 1.
  uint64_t step = static_cast<uint64_t>(std::llround(std::max(1.0f, ch.frequency) / rate_ * kPhaseOne));
  // Pan only attenuates the far side: pan 0.5 gives left = volume × 0.5 and right = volume.
  float left = ch.volume * (ch.pan > 0 ? 1 - ch.pan : 1);
  float right = ch.volume * (ch.pan < 0 ? 1 + ch.pan : 1);
  size_t i = 0;
  while (i < frames) {
    size_t idx = m.frame();
    // Interpolation reads frames idx and idx + 1, so having fewer than two frames from idx onward
    // triggers a refill.
    if (idx + 1 >= m.have) {
      if (refill(ch)) {
        ch.state = ChannelState::Playing;
        continue;
      }
      if (!ch.ended()) {  // a fed channel waiting for data
        ch.state = ChannelState::Stalled;
        // Returning true keeps a stalled channel in the mixer; it adds nothing to the rest of this
        // block.
        return true;
      }
      // The read position has passed the last frame of an ended channel; returning false makes
      // render() remove it.
      if (idx >= m.have) return false;
      // The last frame: held, not interpolated.
      const float* a = m.buffer.data() + idx * nc;
      out[i * 2] += a[0] * left;
      // Mono data feeds both sides.
      out[i * 2 + 1] += (nc > 1 ? a[1] : a[0]) * right;
      m.phase += step;
      ++i;
      continue;
    }
    // Frames that can be made from the buffer as it is (read position before
    // its last frame), in one pass.
    uint64_t end = static_cast<uint64_t>(m.have - 1) << kPhaseBits;
    // Counts the output frames whose phase stays below have - 1, using a ceiling division.
    // Example: with have 10, phase 8.5 and step 1, run is 1, after which idx 9 calls for a refill.
    size_t run = static_cast<size_t>(std::min<uint64_t>(frames - i, (end - m.phase + step - 1) / step));
    const float* buf = m.buffer.data();
    float* o = out + i * 2;
    // A step of exactly one on a whole-frame phase needs no interpolation, so samples are copied
    // straight across with the gains applied.
    if (step == kPhaseOne && (m.phase & (kPhaseOne - 1)) == 0) {
      const float* a = buf + idx * nc;
      if (nc == 1) {
        for (size_t k = 0; k < run; ++k) { o[k * 2] += a[k] * left; o[k * 2 + 1] += a[k] * right; }
      } else {
        for (size_t k = 0; k < run; ++k) { o[k * 2] += a[k * nc] * left; o[k * 2 + 1] += a[k * nc + 1] * right; }
      }
    } else if (nc == 1) {
      uint64_t phase = m.phase;
      for (size_t k = 0; k < run; ++k, phase += step) {
        const float* a = buf + (phase >> kPhaseBits);
        float l = a[0] + (a[1] - a[0]) * fraction(phase);
        o[k * 2] += l * left;
        o[k * 2 + 1] += l * right;
      }
    } else {
      // Both sides at once: the same operations per side as the mono loop.
      const Pair gains = {left, right};
      uint64_t phase = m.phase;
      for (size_t k = 0; k < run; ++k, phase += step) {
        const float* a = buf + (phase >> kPhaseBits) * nc;
        Pair first = loadPair(a), second = loadPair(a + nc), mixed = loadPair(o + k * 2);
        storePair(o + k * 2, mixed + (first + (second - first) * fraction(phase)) * gains);
      }
    }
    m.phase += step * run;
    i += run;
  }
  return true;
}

}  // namespace tarsk::audio
