/*
 * Decodes a whole source into shared float frames and plays them from memory. decodeSample() fills
 * the buffer in blocks under a hard frame limit. Each SampleChannel then reads from the shared
 * data at its own position.
 */
#include "sound/engine/streams/sample_channel.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tarsk::audio {

// The function-try-block turns an allocation failure anywhere during decoding into a null result.
std::shared_ptr<const SampleData> decodeSample(Source& source, int64_t maxFrames) try {
  auto data = std::make_shared<SampleData>();
  data->rate = source.rate();
  data->channels = source.channels();
  if (data->rate <= 0 || data->channels <= 0 || maxFrames <= 0) return nullptr;
  // A stated length of -1 (unknown) passes this check; the read loop enforces the limit instead.
  if (source.lengthFrames() > maxFrames) return nullptr;
  const size_t channels = static_cast<size_t>(data->channels);
  // One frame past the limit tells a sound that is too long; the buffer never grows
  // beyond that, whatever the decoder claims or gives.
  const size_t limit = static_cast<size_t>(maxFrames) + 1;
  const size_t block = 16384;
  size_t have = 0;
  for (;;) {
    // Example: maxFrames 20000 gives a limit of 20001 and reads of 16384 and then 3617 frames. If
    // the second read comes back full, frame 20001 has arrived and the sample is refused.
    size_t want = std::min(block, limit - have);
    size_t needed = (have + want) * channels;
    if (needed > data->frames.capacity())
      data->frames.reserve(std::min(limit * channels, std::max(needed, data->frames.capacity() * 2)));
    data->frames.resize(needed);
    size_t got = source.read(data->frames.data() + have * channels, want);
    have += got;
    if (have > static_cast<size_t>(maxFrames)) return nullptr;
    // A short read means the source has ended.
    if (got < want) break;
  }
  if (have == 0) return nullptr;
  data->frames.resize(have * channels);
  data->frames.shrink_to_fit();
  return data;
} catch (const std::bad_alloc&) {
  return nullptr;
}

SampleChannel::SampleChannel(std::shared_ptr<const SampleData> data)
    : Channel(data->rate, data->channels), data_(std::move(data)) {}

size_t SampleChannel::produce(float* out, size_t frames) {
  // A position past the end gives 0 frames, and any call that cannot fill the whole request marks
  // the channel ended.
  int64_t left = std::max<int64_t>(0, data_->frameCount() - position_);
  size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(frames)));
  std::memcpy(out, data_->frames.data() + position_ * channels(), n * channels() * sizeof(float));
  if (n < frames) setEnded(true);
  return n;
}

}  // namespace tarsk::audio
