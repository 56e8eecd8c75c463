#pragma once
// Positional sound: how loud, where and at what pitch a sound at a place, moving
// at a velocity, reaches a listener. Distances are in world units; the distance
// factor is world units per metre, velocities are world units per second.
namespace tarsk::audio {

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct SpatialListener {
  Vector3 position, velocity, forward{0, 0, 1}, up{0, 1, 0};
  float rolloff = 1;   // 0: no fading with distance
  float doppler = 1;   // 0: no pitch shift
  float distance = 1;  // world units per metre
};

// Within this many metres a sound plays at full volume.
constexpr float kMinimumDistance = 1.0f;
// Metres per second.
constexpr float kSpeedOfSound = 340.0f;

struct SpatialMix {
  float gain = 1;       // volume factor: 1 within the minimum distance, then 1 / (1 + rolloff * (d - 1))
  float pan = 0;        // -1 left .. 1 right: the direction's component along the listener's right
  float frequency = 1;  // pitch factor of the Doppler shift
};

SpatialMix spatialMix(const SpatialListener& listener, Vector3 position, Vector3 velocity);

}  // namespace tarsk::audio
