/*
 * Plays audio tracks of the first CD drive through the engine. `play` finds the drives, opens the
 * requested track and wraps it in a channel: a plain source channel for once or looped play, or a
 * `TrackRunChannel` that moves on to each following track in continuous mode. It then starts that
 * channel on this object through `EngineChannel::start`.
 */
#include "runtime/sound/driver/cd_channel.h"

#include "sound/engine/cd_audio.h"
#include "sound/engine/streams/source_channel.h"

namespace tarsk {
namespace {

// Tracks of one disc one after another, from a first track to the last.
class TrackRunChannel final : public audio::Channel {
public:
    TrackRunChannel(std::string drive, int32_t track, std::unique_ptr<audio::Source> first)
        : Channel(first->rate(), first->channels()), drive_(std::move(drive)), track_(track), source_(std::move(first)) {}
    // The run's length is unknown, because it depends on how many tracks follow.
    int64_t lengthFrames() const override { return -1; }

protected:
    // Reads from the current track; a short read means the track ended, so the next track is
    // opened. When no further track opens, `source_` becomes null and the loop stops. Example:
    // with 12 tracks, starting at 11 plays 11 and 12, opening 13 fails, and the channel is marked
    // ended.
    size_t produce(float* out, size_t frames) override {
        size_t done = 0;
        while (done < frames && source_) {
            done += source_->read(out + done * channels(), frames - done);
            if (done < frames) source_ = audio::openCdTrack(drive_, ++track_);
        }
        if (done < frames) setEnded(true);
        return done;
    }
    // A run of tracks cannot be repositioned.
    bool seekTo(int64_t frame) override { return false; }

private:
    std::string drive_;
    int32_t track_;
    std::unique_ptr<audio::Source> source_;
};

}  // namespace

bool CdSoundChannel::play(int32_t track, CdPlayMode mode) {
    auto drives = audio::cdDrives();
    if (drives.empty()) return false;
    auto source = audio::openCdTrack(drives[0], track);
    if (!source) return false;
    std::shared_ptr<audio::Channel> channel;
    if (mode == CdPlayMode::Continuous) {
        channel = std::make_shared<TrackRunChannel>(drives[0], track, std::move(source));
    } else {
        channel = std::make_shared<audio::SourceChannel>(std::move(source));
        channel->loop = mode == CdPlayMode::Looped;
    }
    // Plays at 44100 Hz, keeps this channel's current library volume, centres the pan (127), and
    // is neither positional nor paused; `start` first stops whatever this object was playing.
    start(std::move(channel), 44100, volume(), 127, false, false);
    return true;
}

}  // namespace tarsk
