// A video file's frames decoded on a thread of its own into a short queue, each with its
// presentation time; the reader takes the frame due at a given time.
#pragma once

#include <condition_variable>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;

namespace tarsk {

// A decoded frame and the milliseconds from the start at which it is shown and ends.
struct MovieFrame {
    AVFrame* frame = nullptr;
    int64_t startMs = 0, endMs = 0;
};

class MovieDecoder {
public:
    // Null when the file has no video stream FFmpeg can decode.
    static std::unique_ptr<MovieDecoder> open(const std::string& path);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // The latest frame due at `elapsedMs` (waiting for the thread to decode up to it); the
    // first frame until a later one is due. Sets `ended` once the stream is over and its
    // last frame's time has passed. The frame stays owned by the decoder until the next call.
    const AVFrame* frameAt(int64_t elapsedMs, bool& ended);

private:
    MovieDecoder() = default;
    void run();
    bool decodeNext();  // false at the end of the stream or on an error
    void enqueue(AVFrame* frame);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    int stream_ = -1;
    int32_t width_ = 0, height_ = 0;
    // Times in microseconds, kept exact so that frames without a time of their own do not
    // drift from the sound by rounding.
    AVRational frameRate_{25, 1};
    int64_t framesWithoutTime_ = 0;  // counted from the last frame that had one
    int64_t lastStampUs_ = 0;
    // The time shown at 0: the sound track's start when there is one (the sound plays from
    // its first sample at opening), else the first frame's.
    int64_t originUs_ = INT64_MIN;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<MovieFrame> queue_;
    MovieFrame current_;
    bool finished_ = false;  // the thread decoded all it could
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarsk
