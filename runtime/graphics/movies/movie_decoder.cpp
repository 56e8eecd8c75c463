// The movie decode thread: FFmpeg demuxes and decodes the best video stream; frames wait
// in a bounded queue until the reader's clock reaches them.
#include "runtime/graphics/movies/movie_decoder.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "runtime/graphics/files/picture_file.h"

namespace tarsk {
namespace {

constexpr size_t kQueuedFrames = 4;

constexpr AVRational kMicroseconds{1, 1000000};

int64_t microsOf(int64_t ts, AVRational base) { return av_rescale_q(ts, base, kMicroseconds); }

// The start of the file's best sound track in microseconds, or INT64_MIN without one.
int64_t soundStartUs(AVFormatContext* format) {
    int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0) return INT64_MIN;
    AVStream* stream = format->streams[audio];
    return stream->start_time == AV_NOPTS_VALUE ? 0 : microsOf(stream->start_time, stream->time_base);
}

// Whether every video stream the container declares fits a canvas (a stream without a
// size yet passes; its decoder is held to the limit).
bool declaredSizesFit(AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && (p->width || p->height) && !fitsCanvas(p->width, p->height))
            return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<MovieDecoder> MovieDecoder::open(const std::string& path) {
    std::unique_ptr<MovieDecoder> movie(new MovieDecoder);
    if (avformat_open_input(&movie->format_, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (!declaredSizesFit(movie->format_)) return nullptr;
    // Decoders, the probing ones too, refuse frames of more pixels than a picture may have.
    std::vector<AVDictionary*> options(movie->format_->nb_streams, nullptr);
    for (AVDictionary*& o : options) av_dict_set_int(&o, "max_pixels", kLargestPicturePixels, 0);
    int found = avformat_find_stream_info(movie->format_, options.data());
    for (AVDictionary*& o : options) av_dict_free(&o);
    if (found < 0 || !declaredSizesFit(movie->format_)) return nullptr;
    const AVCodec* codec = nullptr;
    movie->stream_ = av_find_best_stream(movie->format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (movie->stream_ < 0 || !codec) return nullptr;
    AVStream* stream = movie->format_->streams[movie->stream_];
    movie->codec_ = avcodec_alloc_context3(codec);
    if (!movie->codec_ || avcodec_parameters_to_context(movie->codec_, stream->codecpar) < 0) return nullptr;
    movie->codec_->thread_count = 0;  // FFmpeg picks
    movie->codec_->max_pixels = kLargestPicturePixels;
    if (avcodec_open2(movie->codec_, codec, nullptr) < 0) return nullptr;
    movie->width_ = movie->codec_->width;
    movie->height_ = movie->codec_->height;
    if (!fitsCanvas(movie->width_, movie->height_)) return nullptr;
    AVRational rate = av_guess_frame_rate(movie->format_, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) movie->frameRate_ = rate;
    movie->originUs_ = soundStartUs(movie->format_);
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
    AVRational period = av_inv_q(frameRate_);
    int64_t stampUs;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        stampUs = microsOf(frame->best_effort_timestamp, base);
        framesWithoutTime_ = 0;
        lastStampUs_ = stampUs;
    } else {  // a frame without a time follows the last one that had one, a frame period apart
        stampUs = lastStampUs_ + av_rescale_q(++framesWithoutTime_, period, kMicroseconds);
    }
    if (originUs_ == INT64_MIN) originUs_ = stampUs;
    int64_t durationUs = frame->pkt_duration > 0 ? microsOf(frame->pkt_duration, base) : microsOf(1, period);
    int64_t startMs = std::max<int64_t>(0, stampUs - originUs_) / 1000;
    int64_t endMs = std::max<int64_t>(startMs + 1, (stampUs - originUs_ + durationUs) / 1000);
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait(g, [&] { return stopping_ || queue_.size() < kQueuedFrames; });
    if (stopping_) {
        av_frame_free(&frame);
        return;
    }
    queue_.push_back({frame, startMs, endMs});
    changed_.notify_all();
}

const AVFrame* MovieDecoder::frameAt(int64_t elapsedMs, bool& ended) {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        // The first frame stands from the start even when it is due a little later.
        while (!queue_.empty() && (queue_.front().startMs <= elapsedMs || !current_.frame)) {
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
