// An open movie: its pictures decoded on a thread, drawn by the program at the time the
// runtime clock has reached since opening, and its sound played alongside.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/graphics/movies/frame_scaler.h"
#include "runtime/graphics/movies/movie_decoder.h"
#include "runtime/graphics/movies/movie_sound.h"

namespace tarsk {

class gxCanvas;
class SoundDriver;

class gxMovie {
public:
    // Null when the file cannot be opened or holds no decodable video.
    static gxMovie* open(const std::string& path, SoundDriver* sound);
    static void close(gxMovie* movie);

    // Draws the frame due now stretched into x, y, width x height of the canvas; false
    // (drawing nothing) once the movie has ended.
    bool drawInto(gxCanvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height);
    bool playing() const { return playing_; }
    int32_t width() const { return decoder_->width(); }
    int32_t height() const { return decoder_->height(); }

    gxMovie(std::unique_ptr<MovieDecoder> decoder, const std::string& path, SoundDriver* sound);

private:
    std::unique_ptr<MovieDecoder> decoder_;
    MovieSound sound_;
    FrameScaler scaler_;
    int32_t startMillis_;
    bool playing_ = true;
};

}  // namespace tarsk
