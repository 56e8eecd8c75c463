#pragma once
// A channel playing a decoded sample held in memory, which many channels may
// play at once.
#include <memory>
#include <string>
#include <vector>

#include "sound/engine/channel.h"
#include "sound/engine/source.h"

namespace tarsk::audio {

// Interleaved float frames of a whole decoded file.
struct SampleData {
  int rate = 44100;
  int channels = 1;
  std::vector<float> frames;
  int64_t frameCount() const { return static_cast<int64_t>(frames.size()) / channels; }
};

// Decodes the whole of `source` (at most `maxFrames` frames); null when it
// gives no frame, claims or gives more than that, or memory runs out. The
// buffer never holds more than maxFrames + 1 frames.
std::shared_ptr<const SampleData> decodeSample(Source& source, int64_t maxFrames);

class SampleChannel final : public Channel {
public:
  explicit SampleChannel(std::shared_ptr<const SampleData> data);
  int64_t lengthFrames() const override { return data_->frameCount(); }

protected:
  size_t produce(float* out, size_t frames) override;
  bool seekTo(int64_t frame) override { return frame >= 0 && frame <= data_->frameCount(); }

private:
  std::shared_ptr<const SampleData> data_;
};

}  // namespace tarsk::audio
