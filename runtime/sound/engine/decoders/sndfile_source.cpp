// WAV, AIFF, FLAC and Ogg Vorbis through libsndfile.
#include <sndfile.h>

#include "sound/engine/decoders/decoders.h"

namespace tarsk::audio {
namespace {

// Adapters that let libsndfile read through a ByteReader; the reader pointer arrives as the user
// argument given to sf_open_virtual.
sf_count_t vioLength(void* user) { return static_cast<ByteReader*>(user)->size(); }
// Returns the new offset, which is what libsndfile expects from a seek, or -1 when the reader
// cannot move there.
sf_count_t vioSeek(sf_count_t offset, int whence, void* user) {
  auto* r = static_cast<ByteReader*>(user);
  if (!r->seek(offset, whence)) return -1;
  return r->tell();
}
sf_count_t vioRead(void* out, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(static_cast<ByteReader*>(user)->read(out, static_cast<size_t>(count)));
}
// The file is only opened for reading, so writes report zero bytes written.
sf_count_t vioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t vioTell(void* user) { return static_cast<ByteReader*>(user)->tell(); }

SF_VIRTUAL_IO virtualIo = {vioLength, vioSeek, vioRead, vioWrite, vioTell};

// Owns both the reader and the SNDFILE handle, because libsndfile keeps reading through the reader
// for as long as the handle is open.
class SndfileSource final : public Source {
public:
  SndfileSource(std::unique_ptr<ByteReader> reader, SNDFILE* file, const SF_INFO& info)
      : reader_(std::move(reader)), file_(file), info_(info) {}
  // The destructor body runs before the members are destroyed, so reader_ is still alive while
  // sf_close runs.
  ~SndfileSource() override { sf_close(file_); }
  int rate() const override { return info_.samplerate; }
  int channels() const override { return info_.channels; }
  // The library states SF_COUNT_MAX when it cannot tell (a damaged Ogg file, say).
  int64_t lengthFrames() const override { return info_.frames == SF_COUNT_MAX ? -1 : info_.frames; }
  // sf_readf_float counts whole interleaved frames; a zero or negative count gives 0, which
  // callers take as the end.
  size_t read(float* out, size_t frames) override {
    sf_count_t n = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  // Accepts 0 through the stated frame count, and succeeds only when the library lands on exactly
  // the frame asked for.
  bool seek(int64_t frame) override {
    if (frame < 0 || frame > info_.frames) return false;
    return sf_seek(file_, frame, SEEK_SET) == frame;
  }
  SourceType type() const override {
    switch (info_.format & SF_FORMAT_TYPEMASK) {
      case SF_FORMAT_AIFF: return SourceType::Aiff;
      case SF_FORMAT_FLAC: return SourceType::Flac;
      case SF_FORMAT_OGG: return SourceType::OggVorbis;
      case SF_FORMAT_WAV:
      case SF_FORMAT_WAVEX:
        // WAV and extensible WAV are split by sample encoding: float data is WavFloat and any
        // other subformat is WavPcm.
        return (info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ? SourceType::WavFloat
                                                                     : SourceType::WavPcm;
      default: return SourceType::Other;
    }
  }
  // Bits per sample of the stored data; 0 for subformats not listed here, such as Vorbis.
  int originalBits() const override {
    switch (info_.format & SF_FORMAT_SUBMASK) {
      case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: return 8;
      case SF_FORMAT_PCM_16: return 16;
      case SF_FORMAT_PCM_24: return 24;
      case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 32;
      default: return 0;
    }
  }

private:
  std::unique_ptr<ByteReader> reader_;
  SNDFILE* file_;
  SF_INFO info_;
};

}  // namespace

std::unique_ptr<Source> trySndfile(std::unique_ptr<ByteReader>& reader) {
  // Rewinds before probing and again on every failure, so the next decoder tried sees the stream
  // from its start; the reader moves into the source only on success and otherwise stays with the
  // caller.
  reader->seek(0, SEEK_SET);
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&virtualIo, SFM_READ, &info, reader.get());
  if (!file) { reader->seek(0, SEEK_SET); return nullptr; }
  // MPEG audio goes to the MPEG decoder, which knows its frames best.
  bool mpeg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  // A header with no channels or a non-positive rate is refused as well, since no playable source
  // could be built from it.
  if (mpeg || info.channels <= 0 || info.samplerate <= 0) {
    sf_close(file);
    reader->seek(0, SEEK_SET);
    return nullptr;
  }
  return std::make_unique<SndfileSource>(std::move(reader), file, info);
}

}  // namespace tarsk::audio
