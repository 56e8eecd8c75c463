// Animation key records: the position, scale and rotation keys of one entity at integer
// frames, key sets shared by reference and copied on write, and the animation controller
// that holds one key set per animated entity per sequence. The model loaders fill them;
// playback builds on them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "runtime/engine3d/world/entity_ref.h"
#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

// One entity's keys for one sequence; setting a key at a frame that has one replaces it.
struct AnimationKeys {
    std::map<int32_t, math3d::Vec3> positions;
    std::map<int32_t, math3d::Vec3> scales;
    std::map<int32_t, math3d::Quat> rotations;

    bool empty() const { return positions.empty() && scales.empty() && rotations.empty(); }
};

// A key set shared by reference (entity copies, controller copies, sequences appended
// from another controller); edit() copies it first while anyone else holds it.
class KeySet {
public:
    KeySet() = default;
    explicit KeySet(AnimationKeys keys)
        : keys_(keys.empty() ? nullptr : std::make_shared<AnimationKeys>(std::move(keys))) {}

    const AnimationKeys& get() const { return keys_ ? *keys_ : none(); }
    const AnimationKeys* operator->() const { return &get(); }
    operator const AnimationKeys&() const { return get(); }
    bool empty() const { return get().empty(); }
    // The keys to change, this set's own from now on.
    AnimationKeys& edit() {
        if (!keys_) keys_ = std::make_shared<AnimationKeys>();
        else if (keys_.use_count() > 1) keys_ = std::make_shared<AnimationKeys>(*keys_);
        return *keys_;
    }
    bool sharesWith(const KeySet& other) const { return keys_ && keys_ == other.keys_; }

private:
    static const AnimationKeys& none() {
        static const AnimationKeys empty;
        return empty;
    }
    std::shared_ptr<AnimationKeys> keys_;
};

// The value of a key map at time t: the first key's value before it, the last key's
// after it, otherwise interpolated between the keys around t (positions and scales
// linearly, rotations by slerp, not renormalized). Empty maps give the neutral value.
math3d::Vec3 positionAt(const AnimationKeys& keys, float t);
math3d::Vec3 scaleAt(const AnimationKeys& keys, float t);
math3d::Quat rotationAt(const AnimationKeys& keys, float t);
// The slerp of key evaluation: from a towards b (negated when the dot product is below
// 0) with weight f, not renormalized.
math3d::Quat keySlerp(math3d::Quat a, math3d::Quat b, float f);

// A transition's start and target local values of one animated object; each flag says
// whether the new sequence's keys have that part.
struct AnimationTransition {
    bool hasPosition = false, hasScale = false, hasRotation = false;
    math3d::Vec3 startPosition, targetPosition, startScale, targetScale;
    math3d::Quat startRotation, targetRotation;
};

// Playback modes; the transition bit is set while a transition runs.
enum AnimationMode : int32_t { kAnimStopped = 0, kAnimLoop = 1, kAnimPingPong = 2, kAnimOneShot = 3 };
constexpr int32_t kAnimTransition = 0x8000;

// The animation of a hierarchy, owned by its root (usually). A copy of the hierarchy
// gets a copy of it over the copied objects, sharing the key sets.
struct AnimationController {
    // Frame count per sequence; the index is the sequence number.
    std::vector<int32_t> sequenceLengths;
    // The owner and its descendants in pre-order, or for a skinned mesh the bone list
    // (index 0 the mesh itself, then the bones in file order). Freed ones are passed over.
    std::vector<EntityRef> objects;
    // keys[sequence][object].
    std::vector<std::vector<KeySet>> keys;
    // Per object, the running transition's values.
    std::vector<AnimationTransition> transitions;
    int32_t sequence = 0;
    int32_t mode = kAnimStopped;
    // Frame count of the current sequence.
    int32_t length = 0;
    float time = 0, speed = 0;
    float transitionProgress = 0, transitionRate = 0;
};

// A controller over objects whose own keys (moved out, leaving them empty) form
// sequence 0 of length frames.
AnimationController* makeController(std::vector<Entity*> objects, int32_t frames);
// Each object's local position, scale and rotation from the keys of the current
// sequence at time t; maps without keys leave the value alone.
void pose(AnimationController& controller, float t);

}  // namespace tarsk
