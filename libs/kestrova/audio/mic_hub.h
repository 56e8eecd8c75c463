// Recorded microphone sound on its way from the recording callback to its two users:
// the samples the program sends to friends, queued by the callback, and the monitor
// stream the program listens to, which the microphone thread feeds while it runs.
// Sound is kept as mono samples; every queue keeps at most `capacity` samples, the
// monitor's at most a quarter second, dropping the oldest.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova {

class MicHub {
public:
    static MicHub& instance();

    void setCapacity(size_t samples);
    // The recording's format: interleaved channels of `bytes`-wide samples.
    void setRecordFormat(int channels, int bytes);
    // Recorded data as the recording delivers it (recording thread).
    void received(const void* data, size_t bytes);

    bool startThread();
    bool endThread();

    // Fills `samples` mono samples for the monitor stream, silence where nothing waits.
    void readMonitor(float* out, size_t samples);
    // Moves up to `max` waiting samples for friends into `out`; the number moved.
    size_t grabForFriends(int16_t* out, size_t max);
    void resetFriendQueue();
    // Empties every queue and gives back their memory.
    void freeAll();

private:
    MicHub() = default;
    void run();
    template <typename Queue> void bound(Queue& queue) const;

    std::mutex lock_;
    std::condition_variable arrived_;
    size_t capacity_ = 65536;
    int recordChannels_ = 1;
    int recordBytes_ = 2;
    std::vector<float> incoming_;
    std::deque<float> monitor_;
    std::deque<int16_t> friends_;
    std::thread thread_;
    bool running_ = false;
    bool stopping_ = false;
};

}  // namespace kestrova
