// The sound track decoded by the audio engine's FFmpeg source and mixed as one more channel.
#include "runtime/graphics/movies/movie_sound.h"

#include <mutex>

#include "runtime/host/gx_host.h"
#include "runtime/sound/driver/sound_driver.h"
#include "sound/engine/engine.h"
#include "sound/engine/source.h"
#include "sound/engine/streams/source_channel.h"

namespace tarsk {

MovieSound::MovieSound(SoundDriver* driver, const std::string& path) : driver_(driver) {
    if (!driver_) return;
    auto source = audio::openSourceFile(path);
    if (!source) return;
    channel_ = std::make_shared<audio::SourceChannel>(std::move(source));
    driver_->catchUp();
    std::lock_guard<std::recursive_mutex> g(driver_->engine().lock());
    driver_->engine().play(channel_);
}

MovieSound::~MovieSound() {
    // At the program's end the driver may have gone first, taking its channels with it.
    if (!channel_ || !currentHost() || currentHost()->audio() != driver_) return;
    driver_->catchUp();  // the offline mix hears the sound up to now
    std::lock_guard<std::recursive_mutex> g(driver_->engine().lock());
    driver_->engine().stop(*channel_);
}

}  // namespace tarsk
