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

    // The latest frame due at `elapsedMs` (waiting for the thread to decode up to it), or
    // null when none is due yet. Sets `ended` once the stream is over and its last frame's
    // time has passed. The frame stays owned by the decoder until the next call.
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
    int64_t nextStartMs_ = 0;      // the decode thread's guess for a frame without a time
    int64_t defaultDurationMs_ = 40;
    int64_t originMs_ = INT64_MIN;  // the stream time of the first frame

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<MovieFrame> queue_;
    MovieFrame current_;
    bool finished_ = false;  // the thread decoded all it could
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarsk
