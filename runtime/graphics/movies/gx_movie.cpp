// Movie timing: the elapsed runtime clock picks the frame, the scaler draws it.
#include "runtime/graphics/movies/gx_movie.h"

#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"

namespace tarsk {

gxMovie::gxMovie(std::unique_ptr<MovieDecoder> decoder, const std::string& path, SoundDriver* sound)
    : decoder_(std::move(decoder)), sound_(sound, path), startMillis_(systemMillis()) {}

gxMovie* gxMovie::open(const std::string& path, SoundDriver* sound) {
    auto decoder = MovieDecoder::open(path);
    if (!decoder) return nullptr;
    return arenaNew<gxMovie>(std::move(decoder), path, sound);
}

void gxMovie::close(gxMovie* movie) { arenaDelete(movie); }

bool gxMovie::drawInto(gxCanvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!playing_) return false;
    bool ended = false;
    // The runtime clock wraps like MilliSecs; the difference stays right across a wrap.
    int64_t elapsed = int64_t(uint32_t(systemMillis()) - uint32_t(startMillis_));
    const AVFrame* frame = decoder_->frameAt(elapsed, ended);
    if (ended) {
        playing_ = false;
        return false;
    }
    if (frame) scaler_.draw(*frame, canvas, x, y, width, height);
    return true;
}

}  // namespace tarsk
