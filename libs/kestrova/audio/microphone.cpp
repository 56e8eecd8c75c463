// The microphone: recording through the library's callback, the monitor stream the
// program plays it with, the microphone thread, and the samples sent to friends.
// Samples for friends are 16-bit signed mono at the recording's rate.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/mic_hub.h"
#include "audio/sample_codec.h"
#include "bass.h"
#include "program_memory.h"

using namespace kestrova;

namespace {

// Where a sample for friends starts in the program's bank: before it, room for the
// record header (4 bytes) and type (1 byte) it is sent with.
constexpr uint32_t kSampleOffset = 5;

BOOL recorded(HRECORD, const void* buffer, DWORD length, void*) {
    MicHub::instance().received(buffer, length);
    return TRUE;
}

// The monitor stream's data: the format is carried in `user` (bytes << 8 | channels).
DWORD monitorData(HSTREAM, void* buffer, DWORD length, void* user) {
    auto format = uintptr_t(user);
    int channels = int(format & 0xFF), bytes = int(format >> 8);
    size_t frames = length / size_t(channels * bytes);
    std::vector<float> mono(frames);
    MicHub::instance().readMonitor(mono.data(), frames);
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t frame = 0; frame < frames; ++frame)
        for (int c = 0; c < channels; ++c) writeSample(out, frame * size_t(channels) + size_t(c), bytes, mono[frame]);
    return DWORD(frames * size_t(channels * bytes));
}

// The recording buffer's size sets how much sound may wait in each queue: as many
// 16-bit samples as it holds bytes for. False for a bank that cannot be read.
bool takeRecordingBank(int32_t bank) {
    BankView view(bank);
    if (!view.valid() || view.size() < 2) return false;
    MicHub::instance().setCapacity(view.size() / 2);
    return true;
}

}  // namespace

KV_EXPORT int32_t KVBASS_SetCallbackBank(int32_t bank) { return takeRecordingBank(bank) ? 1 : 0; }

KV_EXPORT int32_t KVBASS_RecordStart(int32_t frequency, int32_t channels, int32_t flags) {
    if (frequency < 0 || channels < 1 || channels > 8) return 0;
    MicHub::instance().setRecordFormat(channels, bytesPerSample(uint32_t(flags)));
    return int32_t(BASS_RecordStart(DWORD(frequency), DWORD(channels), DWORD(flags), recorded, nullptr));
}

// A stream of the microphone's sound as the microphone thread hands it on; silence
// while nothing was recorded, so the stream never ends.
KV_EXPORT int32_t KVBASS_StreamCreate(int32_t frequency, int32_t channels, int32_t flags) {
    if (frequency < 1 || channels < 1 || channels > 32) return 0;
    uintptr_t format = uintptr_t(bytesPerSample(uint32_t(flags))) << 8 | uintptr_t(channels);
    return int32_t(BASS_StreamCreate(DWORD(frequency), DWORD(channels), DWORD(flags), monitorData,
                                     reinterpret_cast<void*>(format)));
}

KV_EXPORT int32_t KV_Mic_Thread_Init(int32_t bank) {
    if (!takeRecordingBank(bank)) return 0;
    return MicHub::instance().startThread() ? 1 : 0;
}

KV_EXPORT int32_t KV_Mic_End_Thread() { return MicHub::instance().endThread() ? 1 : 0; }

// Moves the waiting microphone sound into the bank from offset 5, as much as fits;
// the number of bytes moved (0 when nothing waits or the bank holds no sample).
KV_EXPORT int32_t KVBASS_GrabMicSample(int32_t bank) {
    BankView view(bank);
    if (!view.holds(kSampleOffset, 2)) return 0;
    std::vector<int16_t> samples((view.size() - kSampleOffset) / 2);
    size_t n = MicHub::instance().grabForFriends(samples.data(), samples.size());
    std::memcpy(view.data() + kSampleOffset, samples.data(), n * 2);
    return int32_t(n * 2);
}

KV_EXPORT int32_t KVBASS_ResetMicTCPBuffer() {
    MicHub::instance().resetFriendQueue();
    return 1;
}

KV_EXPORT int32_t KVBASS_FreeMicSamples() {
    MicHub::instance().freeAll();
    return 1;
}
