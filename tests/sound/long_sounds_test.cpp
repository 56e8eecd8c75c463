// Sounds too large to hold: a decoder that never ends or claims too much is stopped at
// the frame limit, and LoadSound of a many-channel file over 256 MiB decoded gives 0.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "sound/engine/streams/sample_channel.h"
#include "tests/sound/sound_fixture.h"

namespace tarsk::test {
namespace {

// Silence of `frames` frames (endless when negative), reporting `claimed` as its length.
class SilentSource final : public audio::Source {
public:
    SilentSource(int channels, int64_t frames, int64_t claimed) : channels_(channels), frames_(frames), claimed_(claimed) {}
    int rate() const override { return 8000; }
    int channels() const override { return channels_; }
    int64_t lengthFrames() const override { return claimed_; }
    size_t read(float* out, size_t frames) override {
        size_t n = frames_ < 0 ? frames : size_t(std::min<int64_t>(int64_t(frames), frames_ - given));
        std::fill(out, out + n * size_t(channels_), 0.0f);
        given += int64_t(n);
        return n;
    }
    bool seek(int64_t) override { return false; }
    audio::SourceType type() const override { return audio::SourceType::Other; }
    int64_t given = 0;

private:
    int channels_;
    int64_t frames_, claimed_;
};

TEST(LongSounds, DecodingStopsOneFramePastTheLimitWhateverTheDecoderClaims) {
    const int64_t limit = 100000;
    struct Case {
        int64_t frames, claimed;
        bool loads;
        int64_t mostRead;
    } cases[] = {
        {limit, limit, true, limit},           // exactly the limit
        {limit, -1, true, limit},              // length unknown
        {-1, -1, false, limit + 1},            // endless, length unknown
        {-1, 10, false, limit + 1},            // endless, claiming to be short
        {limit + 1, limit + 1, false, 0},      // claiming too much: refused before decoding
        {10, std::numeric_limits<int64_t>::max(), false, 0},
    };
    for (const Case& c : cases) {
        SilentSource source(64, c.frames, c.claimed);
        auto data = audio::decodeSample(source, limit);
        EXPECT_EQ(data != nullptr, c.loads) << c.frames << " frames claiming " << c.claimed;
        EXPECT_LE(source.given, c.mostRead) << c.frames << " frames claiming " << c.claimed;
        if (data) EXPECT_EQ(data->frameCount(), c.frames < 0 ? c.claimed : c.frames);
    }
}

// 64 channels of silence at 8000 Hz, made by the ffmpeg tool.
std::string silentOgg(const std::string& name, int seconds) {
    static const std::string folder = audio::testing::scratchDirectory("long-sounds");
    std::string path = folder + "/" + name;
    std::string command = "ffmpeg -nostdin -y -loglevel error -f s16le -ar 8000 -ac 64 -i /dev/zero -t " +
                          std::to_string(seconds) + " -c:a libvorbis -q:a -1 '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

TEST(LongSounds, ManyChannelsOverTheByteLimitGiveZeroWithinTheTimeLimit) {
    // 135 s is within ten minutes but decodes to 276 MB; one second of the same loads.
    std::string large = silentOgg("large.ogg", 135), small = silentOgg("small.ogg", 1);
    EXPECT_EQ(runWithSound([&] {
                  EXPECT_EQ(_floadsound(S(large)), 0);
                  int32_t sound = _floadsound(S(small));
                  EXPECT_NE(sound, 0);
                  _ffreesound(sound);
              }),
              "");
}

}  // namespace
}  // namespace tarsk::test
