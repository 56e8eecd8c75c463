// The player's chain through the helper and audio libraries: a 10-second file decoded
// alone, against the same file played through reverse and tempo streams (argument 1: with
// all nine effects on, their default records; 0: none), rendered by the offline output. Counters give the
// multiple of real time ("x_realtime").
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bass_fx.h"
#include "bass_tarsk.h"
#include "kestrova.h"

namespace {

constexpr int kRate = 44100, kSeconds = 10;
constexpr int32_t kDecodeFloat = 0x200100;

// The function-local static runs the lambda once, so every benchmark and iteration reads the same
// 10-second 440 Hz tone from the temporary folder.
const std::string& toneFile() {
    static const std::string path = [] {
        auto file = std::filesystem::temp_directory_path() / "tarsk-player-chain-bench.wav";
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
        std::vector<float> frames(size_t(kRate) * kSeconds * 2);
        // Both channels of frame i get the same sample, at 0.3 of full scale.
        for (size_t i = 0; i < frames.size() / 2; ++i)
            frames[i * 2] = frames[i * 2 + 1] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / kRate));
        sf_writef_float(f, frames.data(), sf_count_t(frames.size() / 2));
        sf_close(f);
        return file.string();
    }();
    return path;
}

void startEngine() {
    // Set before BASS_Init so the engine comes up with the offline output that
    // TarskBass_RenderOffline drives; each benchmark starts the engine and frees it at its end.
    setenv("TARSK_AUDIO_OUTPUT", "offline", 1);
    BASS_Init(-1, kRate, 0, nullptr, nullptr);
}

void BM_FileDecodedAlone(benchmark::State& state) {
    startEngine();
    std::vector<float> block(8192);
    for (auto _ : state) {
        int32_t stream = KVBASS_StreamCreateFile(0, toneFile().c_str(), 0, 0, kDecodeFloat);
        // got starts at 1 only to enter the loop, which ends on 0 or DWORD(-1); the length is in
        // bytes, so 8192 floats ask for 32768.
        for (DWORD got = 1; got != 0 && got != DWORD(-1);)
            got = BASS_ChannelGetData(DWORD(stream), block.data(), DWORD(block.size() * 4));
        BASS_StreamFree(DWORD(stream));
    }
    // Each iteration counts as 10 seconds of audio; kIsRate divides by the elapsed time, which
    // gives the multiple of real time.
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
    BASS_Free();
}

// The nine effects with the player's default records.
void addAllEffects(DWORD tempo) {
    BASS_DX8_CHORUS chorus{50, 10, 25, 1.1f, 1, 16, 0};
    BASS_DX8_COMPRESSOR compressor{0, 10, 200, -20, 3, 4};
    BASS_DX8_DISTORTION distortion{-18, 15, 2400, 2400, 8000};
    BASS_DX8_ECHO echo{50, 50, 500, 500, FALSE};
    BASS_DX8_FLANGER flanger{50, 100, -50, 0.25f, 1, 2, 0};
    BASS_DX8_GARGLE gargle{20, 0};
    BASS_DX8_I3DL2REVERB i3dl2{-1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000};
    BASS_DX8_PARAMEQ equaliser{8000, 12, 0};
    BASS_DX8_REVERB reverb{0, 0, 1000, 0.001f};
    const void* records[] = {&chorus, &compressor, &distortion, &echo, &flanger, &gargle, &i3dl2, &equaliser, &reverb};
    // Type numbers 0 to 8 index records, so the array's order must match the effect types; each
    // record goes to the effect handle set on the tempo stream.
    for (DWORD type = 0; type < 9; ++type) BASS_FXSetParameters(BASS_ChannelSetFX(tempo, type, 0), records[type]);
}

void BM_PlayerChain(benchmark::State& state) {
    startEngine();
    const DWORD block = 1024;
    std::vector<float> mix(block * 2);
    for (auto _ : state) {
        int32_t decode = KVBASS_StreamCreateFile(0, toneFile().c_str(), 0, 0, kDecodeFloat);
        HSTREAM reverse = BASS_FX_ReverseCreate(DWORD(decode), 10.0f, kDecodeFloat);
        // The forward direction makes the reverse stream play from the start, like the plain
        // decode.
        BASS_ChannelSetAttribute(reverse, BASS_ATTRIB_REVERSE_DIR, BASS_FX_RVS_FORWARD);
        HSTREAM tempo = BASS_FX_TempoCreate(reverse, 256);
        if (state.range(0)) addAllEffects(tempo);
        BASS_ChannelPlay(tempo, TRUE);
        // 441000 frames in 1024-frame blocks take 431 renders, or 441344 frames, a little over the
        // 10 seconds counted.
        for (int frames = 0; frames < kRate * kSeconds; frames += int(block)) TarskBass_RenderOffline(mix.data(), block);
        // Freed from the outermost stream inward, each before the stream it reads from.
        for (DWORD stream : {DWORD(tempo), DWORD(reverse), DWORD(decode)}) BASS_StreamFree(stream);
    }
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
    BASS_Free();
}

}  // namespace

BENCHMARK(BM_FileDecodedAlone)->Unit(benchmark::kMillisecond);
// The argument, read as state.range(0), turns all nine effects off (0) or on (1).
BENCHMARK(BM_PlayerChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
