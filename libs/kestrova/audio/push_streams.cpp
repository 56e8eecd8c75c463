// Push streams (fed by the program: friends' microphone sound, a video's sound) and
// flushing what a channel has buffered.
#include <mutex>
#include <cstdint>
#include <vector>

#include "audio/sample_codec.h"
#include "bass.h"
#include "program_memory.h"

using namespace kestrova;

namespace {

// The push stream received sound is queued on: the last one made.
struct Queue {
    DWORD stream = 0;
    int frequency = 0, channels = 0, bytes = 0;
};
std::mutex queueLock;
Queue queue;

// A received sound record as the socket functions place it: int32 length, then the
// record (4-byte header, type byte, 16-bit mono samples).
constexpr int32_t kRecordStart = 4;
constexpr int32_t kSampleStart = 9;
constexpr int32_t kRecordHead = kSampleStart - kRecordStart;

}  // namespace

KV_EXPORT int32_t KVBASS_PushStreamCreate(int32_t frequency, int32_t channels, int32_t flags) {
    if (frequency < 1 || channels < 1 || channels > 32) return 0;
    HSTREAM stream = BASS_StreamCreate(DWORD(frequency), DWORD(channels), DWORD(flags), STREAMPROC_PUSH, nullptr);
    if (!stream) return 0;
    std::lock_guard<std::mutex> hold(queueLock);
    queue = {stream, frequency, channels, bytesPerSample(uint32_t(flags))};
    return int32_t(stream);
}

// Drops what the channel holds back: a push stream's queue is emptied; a file stream
// goes on from where it is, its tempo and reverse buffers emptied.
KV_EXPORT int32_t KVBASS_StreamFlush(int32_t channel) {
    QWORD position = BASS_ChannelGetPosition(DWORD(channel), BASS_POS_BYTE);
    if (position == QWORD(-1)) return 0;
    if (BASS_ChannelSetPosition(DWORD(channel), position, BASS_POS_BYTE)) return 1;
    return BASS_ChannelSetPosition(DWORD(channel), 0, BASS_POS_BYTE) ? 1 : 0;
}

// Queues the samples of a received sound record (`length`: the record's length) on
// the push stream. More than a second waiting means the stream is not being played
// in step: what waits is dropped first, so the delay stays short.
KV_EXPORT int32_t KVBASS_AddBufferToQueue(int32_t bank, int32_t length) {
    BankView view(bank);
    if (length < kRecordHead || !view.holds(kRecordStart, length)) return 0;
    Queue target;
    {
        std::lock_guard<std::mutex> hold(queueLock);
        target = queue;
    }
    if (!target.stream) return 0;
    size_t samples = size_t(length - kRecordHead) / 2;
    std::vector<uint8_t> data(samples * size_t(target.channels * target.bytes));
    const uint8_t* in = view.data() + kSampleStart;
    for (size_t i = 0; i < samples; ++i) {
        float value = readSample(in, i, 2);
        for (int c = 0; c < target.channels; ++c)
            writeSample(data.data(), i * size_t(target.channels) + size_t(c), target.bytes, value);
    }
    DWORD waiting = BASS_StreamPutData(target.stream, nullptr, 0);
    if (waiting == DWORD(-1)) return 0;
    if (waiting > DWORD(target.frequency * target.channels * target.bytes))
        BASS_ChannelSetPosition(target.stream, 0, BASS_POS_BYTE);
    return BASS_StreamPutData(target.stream, data.data(), DWORD(data.size())) == DWORD(-1) ? 0 : 1;
}
