#include "sound/engine/streams/sample_channel.h"

#include <algorithm>
#include <cstring>

namespace tarsk::audio {

std::shared_ptr<const SampleData> decodeSample(Source& source, int64_t maxFrames) {
  auto data = std::make_shared<SampleData>();
  data->rate = source.rate();
  data->channels = source.channels();
  if (data->rate <= 0 || data->channels <= 0) return nullptr;
  const size_t block = 16384;
  size_t have = 0;
  for (;;) {
    data->frames.resize((have + block) * data->channels);
    size_t got = source.read(data->frames.data() + have * data->channels, block);
    have += got;
    if (static_cast<int64_t>(have) > maxFrames) return nullptr;
    if (got < block) break;
  }
  if (have == 0) return nullptr;
  data->frames.resize(have * data->channels);
  data->frames.shrink_to_fit();
  return data;
}

SampleChannel::SampleChannel(std::shared_ptr<const SampleData> data)
    : Channel(data->rate, data->channels), data_(std::move(data)) {}

size_t SampleChannel::produce(float* out, size_t frames) {
  int64_t left = std::max<int64_t>(0, data_->frameCount() - position_);
  size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(frames)));
  std::memcpy(out, data_->frames.data() + position_ * channels(), n * channels() * sizeof(float));
  if (n < frames) setEnded(true);
  return n;
}

}  // namespace tarsk::audio
