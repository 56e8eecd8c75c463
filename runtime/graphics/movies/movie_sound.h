// A movie's sound track played by the runtime's sound driver alongside its pictures.
#pragma once

#include <memory>
#include <string>

namespace tarsk {

namespace audio {
class Channel;
}
class SoundDriver;

class MovieSound {
public:
    // Starts the file's sound at once; silent when there is no driver or no sound track.
    MovieSound(SoundDriver* driver, const std::string& path);
    ~MovieSound();
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;
    bool playing() const { return channel_ != nullptr; }

private:
    SoundDriver* driver_;
    std::shared_ptr<audio::Channel> channel_;
};

}  // namespace tarsk
