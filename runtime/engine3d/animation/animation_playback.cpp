// Animate, SetAnimTime, the per-update advance with its modes and transitions, and
// appending sequences to a controller.
#include "runtime/engine3d/animation/animation_playback.h"

#include <cmath>
#include <type_traits>

#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

namespace {

// t modulo period with negative remainders moved up by period; 0 for an empty period.
float wrap(float t, float period) {
    // The negated test also sends NaN and zero-length periods to 0. For example, wrap(−1, 10)
    // gives fmod −1, then 9.
    if (!(period > 0)) return 0;
    float r = std::fmod(t, period);
    return r < 0 ? r + period : r;
}

// Records each object's current local values as the start and the new sequence's keys at c.time as
// the target. Progress grows by elapsed × rate, so transition = 10 with elapsed 1 per update takes
// 10 updates.
void beginTransition(AnimationController& c, float transition) {
    c.mode |= kAnimTransition;
    c.transitionProgress = 0;
    c.transitionRate = 1 / transition;
    const std::vector<KeySet>& sets = c.keys[size_t(c.sequence)];
    for (size_t i = 0; i < c.objects.size(); ++i) {
        const AnimationKeys& keys = sets[i];
        AnimationTransition& record = c.transitions[i];
        // The record is cleared first, so a freed object keeps no flags from an earlier
        // transition.
        record = {};
        const Entity* e = c.objects[i].get();
        if (!e) continue;
        record.hasPosition = !keys.positions.empty();
        record.hasScale = !keys.scales.empty();
        record.hasRotation = !keys.rotations.empty();
        record.startPosition = e->localPosition();
        record.startScale = e->localScale();
        record.startRotation = e->localRotation();
        record.targetPosition = positionAt(keys, c.time);
        record.targetScale = scaleAt(keys, c.time);
        record.targetRotation = rotationAt(keys, c.time);
    }
}

void blendTransition(AnimationController& c) {
    float f = c.transitionProgress;
    for (size_t i = 0; i < c.objects.size(); ++i) {
        const AnimationTransition& r = c.transitions[i];
        Entity* e = c.objects[i].get();
        if (!e) continue;
        // Parts the new sequence has no keys for are left as they are. Position and scale blend
        // linearly and rotation through keySlerp, all with the progress as the weight.
        if (r.hasPosition) e->setLocalPosition(r.startPosition + (r.targetPosition - r.startPosition) * f);
        if (r.hasScale) e->setLocalScale(r.startScale + (r.targetScale - r.startScale) * f);
        if (r.hasRotation) e->setLocalRotation(keySlerp(r.startRotation, r.targetRotation, f));
    }
}

void stepTime(AnimationController& c, float elapsed) {
    float length = float(c.length);
    c.time += c.speed * elapsed;
    switch (c.mode) {
        case kAnimLoop:
            c.time = wrap(c.time, length);
            break;
        case kAnimPingPong:
            // Wraps over a full forth-and-back period and reflects the second half. With length
            // 10, time 12 becomes 8 and the speed turns negative; time −2 wraps to 18, becomes 2,
            // and the speed turns positive.
            c.time = wrap(c.time, 2 * length);
            if (c.time >= length) {
                c.time = length - (c.time - length);
                c.speed = -c.speed;
            }
            break;
        case kAnimOneShot:
            // One-shot clamps at whichever end was passed and stops there.
            if (c.time < 0) {
                c.time = 0;
                c.mode = kAnimStopped;
            } else if (c.time >= length) {
                c.time = length;
                c.mode = kAnimStopped;
            }
            break;
        // Stopped and any other mode value leave the time unwrapped and unclamped.
        default:
            break;
    }
}

bool validSequence(const AnimationController& c, int32_t sequence) {
    return sequence >= 0 && size_t(sequence) < c.sequenceLengths.size();
}

}  // namespace

void animate(AnimationController& c, int32_t mode, float speed, int32_t sequence, float transition) {
    // Only stops; the sequence, time and pose stay as they were.
    if (mode == kAnimStopped && speed == 0) {
        c.mode = kAnimStopped;
        return;
    }
    if (!validSequence(c, sequence)) return;
    c.sequence = sequence;
    c.mode = mode;
    c.length = c.sequenceLengths[size_t(sequence)];
    c.speed = speed;
    // A negative speed starts at the sequence's end so it plays backwards.
    c.time = speed >= 0 ? 0 : float(c.length);
    if (transition > 0) {
        // The pose is deferred: advanceAnimation blends towards it and only then plays from
        // c.time.
        beginTransition(c, transition);
        return;
    }
    pose(c, c.time);
    // A zero speed in a playing mode poses the start frame once and stops.
    if (speed == 0) c.mode = kAnimStopped;
}

void setAnimationTime(AnimationController& c, float time, int32_t sequence) {
    if (!validSequence(c, sequence)) return;
    c.sequence = sequence;
    c.mode = kAnimStopped;
    c.speed = 0;
    c.length = c.sequenceLengths[size_t(sequence)];
    // The time is wrapped into the sequence; with length 10, 25 becomes 5.
    c.time = wrap(time, float(c.length));
    pose(c, c.time);
}

void advanceAnimation(AnimationController& c, float elapsed) {
    if (c.mode == kAnimStopped) return;
    if (c.mode & kAnimTransition) {
        c.transitionProgress += elapsed * c.transitionRate;
        if (c.transitionProgress < 1) {
            blendTransition(c);
            return;
        }
        // When progress reaches 1, the same update goes on to step and pose, so its elapsed time
        // also advances the sequence.
        c.mode &= ~kAnimTransition;
        // A transition started with a stopped mode or zero speed ends holding the target pose.
        if (c.mode == kAnimStopped || c.speed == 0) {
            pose(c, c.time);
            c.mode = kAnimStopped;
            return;
        }
    }
    stepTime(c, elapsed);
    pose(c, c.time);
}

int32_t addSequence(ObjectEntity& owner, int32_t length) {
    if (!owner.animation) {
        std::vector<Entity*> objects;
        // The first call builds a controller over owner and its whole subtree, with their own keys
        // as sequence 0.
        forEachInSubtree(&owner, [&](Entity* e) { objects.push_back(e); });
        owner.animation.reset(makeController(std::move(objects), length));
        return 0;
    }
    AnimationController& c = *owner.animation;
    // The new set stays index-aligned with c.objects; freed entries and non-objects get empty
    // sets.
    std::vector<KeySet>& sets = c.keys.emplace_back();
    for (const EntityRef& ref : c.objects) {
        ObjectEntity* object = ref.get() ? ref.get()->asObject() : nullptr;
        sets.push_back(object ? std::move(object->keys) : KeySet{});
        if (object) object->keys = {};
    }
    c.sequenceLengths.push_back(length);
    return int32_t(c.sequenceLengths.size() - 1);
}

// The lambda serves all three map types. Keys from first to last inclusive shift so that first
// becomes 0, with int64_t arithmetic against overflow. For first 10 and last 20, key 15 becomes 5
// and the length is 10.
int32_t extractSequence(AnimationController& c, int32_t first, int32_t last, int32_t source) {
    if (!validSequence(c, source)) return -1;
    auto renumbered = [&](const auto& keys) {
        std::remove_cvref_t<decltype(keys)> out;
        for (auto at = keys.lower_bound(first); at != keys.end() && at->first <= last; ++at)
            out.emplace(int32_t(int64_t(at->first) - first), at->second);
        return out;
    };
    std::vector<KeySet> sets;
    for (const KeySet& set : c.keys[size_t(source)]) {
        const AnimationKeys& keys = set;
        // The KeySet constructor stores nothing for an object whose range holds no keys.
        sets.emplace_back(AnimationKeys{renumbered(keys.positions), renumbered(keys.scales), renumbered(keys.rotations)});
    }
    c.keys.push_back(std::move(sets));
    c.sequenceLengths.push_back(int32_t(int64_t(last) - first));
    return int32_t(c.sequenceLengths.size() - 1);
}

// Neither c.length nor the current sequence changes, and copied KeySets share loaded's keys until
// someone calls edit().
void appendSequences(AnimationController& c, const AnimationController& loaded) {
    // Per object of c, the index of its namesake among loaded's objects (-1: none).
    std::vector<ptrdiff_t> sources;
    for (const EntityRef& ref : c.objects) {
        // Names are compared in loaded's order, so the first namesake wins and later duplicates
        // are never used.
        ptrdiff_t match = -1;
        if (const Entity* e = ref.get())
            for (size_t i = 0; i < loaded.objects.size() && match < 0; ++i)
                if (const Entity* candidate = loaded.objects[i].get(); candidate && candidate->name() == e->name())
                    match = ptrdiff_t(i);
        sources.push_back(match);
    }
    for (size_t q = 0; q < loaded.sequenceLengths.size(); ++q) {
        std::vector<KeySet> sets;
        // loaded.keys[q] is taken to hold one set per loaded object, indexed like loaded.objects.
        for (ptrdiff_t source : sources) sets.push_back(source >= 0 ? loaded.keys[q][size_t(source)] : KeySet{});
        c.keys.push_back(std::move(sets));
        c.sequenceLengths.push_back(loaded.sequenceLengths[q]);
    }
}

}  // namespace tarsk
