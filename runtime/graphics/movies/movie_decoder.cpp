// The movie decode thread: FFmpeg demuxes and decodes the best video stream; frames wait
// in a bounded queue until the reader's clock reaches them.
#include "runtime/graphics/movies/movie_decoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tarsk {
namespace {

constexpr size_t kQueuedFrames = 4;

int64_t millisOf(int64_t ts, AVRational base) { return av_rescale_q(ts, base, AVRational{1, 1000}); }

}  // namespace

std::unique_ptr<MovieDecoder> MovieDecoder::open(const std::string& path) {
    std::unique_ptr<MovieDecoder> movie(new MovieDecoder);
    if (avformat_open_input(&movie->format_, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (avformat_find_stream_info(movie->format_, nullptr) < 0) return nullptr;
    const AVCodec* codec = nullptr;
    movie->stream_ = av_find_best_stream(movie->format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (movie->stream_ < 0 || !codec) return nullptr;
    AVStream* stream = movie->format_->streams[movie->stream_];
    movie->codec_ = avcodec_alloc_context3(codec);
    if (!movie->codec_ || avcodec_parameters_to_context(movie->codec_, stream->codecpar) < 0) return nullptr;
    movie->codec_->thread_count = 0;  // FFmpeg picks
    if (avcodec_open2(movie->codec_, codec, nullptr) < 0) return nullptr;
    movie->width_ = movie->codec_->width;
    movie->height_ = movie->codec_->height;
    if (movie->width_ <= 0 || movie->height_ <= 0) return nullptr;
    AVRational rate = av_guess_frame_rate(movie->format_, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) movie->defaultDurationMs_ = std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
    movie->thread_ = std::thread([m = movie.get()] { m->run(); });
    return movie;
}

MovieDecoder::~MovieDecoder() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (MovieFrame& f : queue_) av_frame_free(&f.frame);
    av_frame_free(&current_.frame);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

void MovieDecoder::run() {
    while (decodeNext()) {
    }
    std::lock_guard<std::mutex> g(lock_);
    finished_ = true;
    changed_.notify_all();
}

bool MovieDecoder::decodeNext() {
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool draining = false, got = false;
    while (!got) {
        int result = avcodec_receive_frame(codec_, frame);
        if (result == 0) {
            got = true;
            break;
        }
        if (result != AVERROR(EAGAIN) || draining) break;
        int read = av_read_frame(format_, packet);
        if (read < 0) {
            draining = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        // A damaged packet is dropped; the decoder goes on with the next one.
        if (packet->stream_index == stream_) avcodec_send_packet(codec_, packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (!got) {
        av_frame_free(&frame);
        return false;
    }
    enqueue(frame);
    std::lock_guard<std::mutex> g(lock_);
    return !stopping_;
}

void MovieDecoder::enqueue(AVFrame* frame) {
    AVRational base = format_->streams[stream_]->time_base;
    int64_t start = nextStartMs_;  // a frame without a time follows the one before
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        int64_t stamp = millisOf(frame->best_effort_timestamp, base);
        if (originMs_ == INT64_MIN) originMs_ = stamp;  // the first frame is shown at 0
        start = std::max<int64_t>(0, stamp - originMs_);
    }
    int64_t duration = frame->pkt_duration > 0 ? millisOf(frame->pkt_duration, base) : defaultDurationMs_;
    nextStartMs_ = start + std::max<int64_t>(1, duration);
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait(g, [&] { return stopping_ || queue_.size() < kQueuedFrames; });
    if (stopping_) {
        av_frame_free(&frame);
        return;
    }
    queue_.push_back({frame, start, nextStartMs_});
    changed_.notify_all();
}

const AVFrame* MovieDecoder::frameAt(int64_t elapsedMs, bool& ended) {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        while (!queue_.empty() && queue_.front().startMs <= elapsedMs) {
            av_frame_free(&current_.frame);
            current_ = queue_.front();
            queue_.pop_front();
            changed_.notify_all();
        }
        if (!queue_.empty() || finished_) break;
        changed_.wait(g);
    }
    ended = finished_ && queue_.empty() && (!current_.frame || elapsedMs >= current_.endMs);
    return current_.frame;
}

}  // namespace tarsk
