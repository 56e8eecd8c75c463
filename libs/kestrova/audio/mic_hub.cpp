/*
 * Moves microphone sound from the recording callback to its users under one mutex. received()
 * downmixes each frame to one float, queuing it for the microphone thread and, as a 16-bit sample,
 * for friends. The thread, running between startThread() and endThread(), moves incoming samples
 * into the monitor queue that readMonitor() drains for playback. Every queue is trimmed from the
 * front to capacity_, the monitor's also to kMonitorLimit.
 */
#include "audio/mic_hub.h"

#include <algorithm>
#include <cmath>

#include "audio/sample_codec.h"

namespace kestrova {

namespace {

// What the monitor stream may fall behind the microphone: a quarter second at 44100 Hz.
constexpr size_t kMonitorLimit = 11025;

}  // namespace

// Lives as long as the process: a recording device may still deliver while it ends.
MicHub& MicHub::instance() {
    // The hub is never deleted, so no destructor runs at exit.
    static auto* hub = new MicHub;
    return *hub;
}

template <typename Queue>
void MicHub::bound(Queue& queue) const {
    // Drops the oldest samples: with capacity 4 and 6 queued, the first 2 go.
    if (queue.size() > capacity_) queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(queue.size() - capacity_));
}

void MicHub::setCapacity(size_t samples) {
    std::lock_guard<std::mutex> hold(lock_);
    capacity_ = std::max<size_t>(samples, 1);
    bound(incoming_);
    bound(monitor_);
    bound(friends_);
}

void MicHub::setRecordFormat(int channels, int bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    recordChannels_ = std::max(channels, 1);
    recordBytes_ = bytes;
}

void MicHub::received(const void* data, size_t bytes) {
    auto* raw = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> hold(lock_);
    // A trailing partial frame is dropped: 2 channels of 2 bytes and 10 bytes give 2 frames.
    size_t frames = bytes / size_t(recordChannels_ * recordBytes_);
    for (size_t frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (int c = 0; c < recordChannels_; ++c)
            sum += readSample(raw, frame * size_t(recordChannels_) + size_t(c), recordBytes_);
        float sample = sum / float(recordChannels_);
        if (!std::isfinite(sample)) sample = 0.0f;
        incoming_.push_back(sample);
        // The top of the clamp, 32767/32768, makes 1.0 become 32767, which fits int16_t, while
        // -1.0 becomes -32768.
        friends_.push_back(int16_t(std::lround(std::clamp(sample, -1.0f, 32767.0f / 32768.0f) * 32768.0f)));
    }
    bound(incoming_);
    bound(friends_);
    arrived_.notify_one();
}

bool MicHub::startThread() {
    std::lock_guard<std::mutex> hold(lock_);
    if (running_) return false;
    running_ = true;
    stopping_ = false;
    incoming_.clear();  // recorded before anyone listened
    thread_ = std::thread([this] { run(); });
    return true;
}

bool MicHub::endThread() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!running_) return false;
        stopping_ = true;
        running_ = false;
        // The thread is moved out and joined outside the lock, since run() must take the lock to
        // see stopping_ and return.
        ending = std::move(thread_);
    }
    arrived_.notify_all();
    ending.join();
    return true;
}

void MicHub::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        arrived_.wait(hold, [this] { return stopping_ || !incoming_.empty(); });
        if (stopping_) return;
        monitor_.insert(monitor_.end(), incoming_.begin(), incoming_.end());
        incoming_.clear();
        if (monitor_.size() > kMonitorLimit)
            monitor_.erase(monitor_.begin(), monitor_.begin() + std::ptrdiff_t(monitor_.size() - kMonitorLimit));
    }
}

void MicHub::readMonitor(float* out, size_t samples) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = std::min(samples, monitor_.size());
    std::copy_n(monitor_.begin(), n, out);
    monitor_.erase(monitor_.begin(), monitor_.begin() + std::ptrdiff_t(n));
    std::fill(out + n, out + samples, 0.0f);
}

size_t MicHub::grabForFriends(int16_t* out, size_t max) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = std::min(max, friends_.size());
    std::copy_n(friends_.begin(), n, out);
    friends_.erase(friends_.begin(), friends_.begin() + std::ptrdiff_t(n));
    return n;
}

void MicHub::resetFriendQueue() {
    std::lock_guard<std::mutex> hold(lock_);
    friends_.clear();
}

void MicHub::freeAll() {
    std::lock_guard<std::mutex> hold(lock_);
    // Swapping with empty containers gives back their memory, which clear() would keep.
    std::vector<float>().swap(incoming_);
    std::deque<float>().swap(monitor_);
    std::deque<int16_t>().swap(friends_);
}

}  // namespace kestrova
