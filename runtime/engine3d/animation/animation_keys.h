// Animation key records: the position, scale and rotation keys of one entity at integer
// frames, and the animation controller that holds one key set per animated entity per
// sequence. The model loaders fill them; playback builds on them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

class Entity;

// One entity's keys for one sequence; setting a key at a frame that has one replaces it.
struct AnimationKeys {
    std::map<int32_t, math3d::Vec3> positions;
    std::map<int32_t, math3d::Vec3> scales;
    std::map<int32_t, math3d::Quat> rotations;

    bool empty() const { return positions.empty() && scales.empty() && rotations.empty(); }
};

// The value of a key map at time t: the first key's value before it, the last key's
// after it, otherwise interpolated between the keys around t (positions and scales
// linearly, rotations by slerp, not renormalized). Empty maps give the neutral value.
math3d::Vec3 positionAt(const AnimationKeys& keys, float t);
math3d::Vec3 scaleAt(const AnimationKeys& keys, float t);
math3d::Quat rotationAt(const AnimationKeys& keys, float t);

// The animation of a hierarchy, owned by its root (usually).
struct AnimationController {
    // Frame count per sequence; the index is the sequence number.
    std::vector<int32_t> sequenceLengths;
    // The owner and its descendants in pre-order, or for a skinned mesh the bone list
    // (index 0 the mesh itself, then the bones in file order).
    std::vector<Entity*> objects;
    // keys[sequence][object].
    std::vector<std::vector<AnimationKeys>> keys;
    // Skinned meshes: per object the inverse of its world transform when it was made skinned.
    bool skinned = false;
    std::vector<math3d::Transform> bindMatrices;
    int32_t sequence = 0;
    int32_t mode = 0;  // 0 stopped
    float time = 0, speed = 0;
};

// A controller over objects whose own keys (moved out, leaving them empty) form
// sequence 0 of length frames.
AnimationController* makeController(std::vector<Entity*> objects, int32_t frames);
// Each object's local position, scale and rotation from the keys of the current
// sequence at time t; maps without keys leave the value alone.
void pose(AnimationController& controller, float t);

}  // namespace tarsk
