/*
 * Computes distance gain, stereo pan and a Doppler pitch factor for one sound relative to a
 * listener, using small vector helpers. Offsets and speeds are divided by the listener's distance
 * factor to turn world units into metres.
 */
#include "sound/engine/spatial.h"

#include <algorithm>
#include <cmath>

namespace tarsk::audio {
namespace {

Vector3 minus(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vector3 a) { return std::sqrt(dot(a, a)); }
Vector3 scaled(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

}  // namespace

SpatialMix spatialMix(const SpatialListener& l, Vector3 position, Vector3 velocity) {
  SpatialMix mix;
  // A non-positive distance factor falls back to one unit per metre.
  float unitsPerMetre = l.distance > 0 ? l.distance : 1.0f;
  Vector3 offset = minus(position, l.position);
  float units = length(offset);
  float metres = units / unitsPerMetre;
  // Example: rolloff 1 at 5 metres gives 1 / (1 + 4) = 0.2; a negative rolloff counts as 0.
  if (metres > kMinimumDistance) mix.gain = 1.0f / (1.0f + std::max(0.0f, l.rolloff) * (metres - kMinimumDistance));
  // A sound exactly at the listener has no direction, so it keeps pan 0 and pitch 1.
  if (units <= 0) return mix;
  Vector3 toward = scaled(offset, 1.0f / units);  // from the listener to the sound

  // Left-handed axes: right = up x forward.
  Vector3 right = cross(l.up, l.forward);
  float rightLength = length(right);
  // Dividing by the length of right projects onto a unit vector, so forward and up need not have
  // unit length.
  if (rightLength > 0) mix.pan = std::clamp(dot(toward, right) / rightLength, -1.0f, 1.0f);

  // Listener moving toward the sound raises the pitch; the sound moving away lowers it.
  float listenerSpeed = dot(l.velocity, toward) / unitsPerMetre * l.doppler;
  float soundSpeed = dot(velocity, toward) / unitsPerMetre * l.doppler;
  // Clamping both speeds to 90% of the speed of sound keeps the denominator at 34 or more.
  // Example: a listener approaching at 34 m/s gives (340 + 34) / 340 = 1.1.
  float limit = kSpeedOfSound * 0.9f;
  listenerSpeed = std::clamp(listenerSpeed, -limit, limit);
  soundSpeed = std::clamp(soundSpeed, -limit, limit);
  mix.frequency = (kSpeedOfSound + listenerSpeed) / (kSpeedOfSound + soundSpeed);
  return mix;
}

}  // namespace tarsk::audio
