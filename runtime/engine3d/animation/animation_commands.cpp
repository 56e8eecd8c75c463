// The keyframe animation commands: Animate, SetAnimTime, SetAnimKey, AddAnimSeq,
// ExtractAnimSeq, LoadAnimSeq and the playback queries.
#include "runtime/engine3d/animation/animation_playback.h"
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/loaders/model_file.h"
#include "runtime/engine3d/loaders/model_loading.h"
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/host/runtime_error.h"
#include "runtime/language/strings.h"

namespace {

// Checked always: a stale handle would touch freed memory.
tarsk::AnimationController* controllerOf(int32_t entity) { return tarsk::liveObject(entity)->animation.get(); }

// Used by commands that cannot act without a controller; the queries below use controllerOf and
// return -1 instead. Calls tarsk::runtimeError with the caller's message when the entity has no
// controller.
tarsk::AnimationController& requireController(int32_t entity, const char* message) {
    tarsk::AnimationController* c = controllerOf(entity);
    if (!c) tarsk::runtimeError(message);
    return *c;
}

}  // namespace

extern "C" {

// Forwards every argument unchanged; omitted ones take the signature's defaults: mode 1, speed 1,
// sequence 0, transition 0.
void _fanimate(int32_t entity, int32_t mode, float speed, int32_t sequence, float transition) {
    tarsk::animate(requireController(entity, "Entity has no animation"), mode, speed, sequence, transition);
}

void _fsetanimtime(int32_t entity, float time, int32_t sequence) {
    tarsk::setAnimationTime(requireController(entity, "Entity has not animation"), time, sequence);
}

// Records the entity's current local position, rotation and/or scale as keys at frame, one channel
// per nonzero flag. It needs no controller, only a live object.
void _fsetanimkey(int32_t entity, int32_t frame, int32_t position, int32_t rotation, int32_t scale) {
    tarsk::ObjectEntity* e = tarsk::liveObject(entity);
    // The handle is still checked when all three flags are 0, but keys are not opened for editing
    // when nothing would be written.
    if (!position && !rotation && !scale) return;
    tarsk::AnimationKeys& keys = e->keys.edit();
    if (position) keys.positions[frame] = e->localPosition();
    if (rotation) keys.rotations[frame] = e->localRotation();
    if (scale) keys.scales[frame] = e->localScale();
}

// Works on the object itself, so it does not need an existing controller.
int32_t _faddanimseq(int32_t entity, int32_t length) { return tarsk::addSequence(*tarsk::liveObject(entity), length); }

int32_t _fextractanimseq(int32_t entity, int32_t first, int32_t last, int32_t sequence) {
    tarsk::AnimationController* c = controllerOf(entity);
    return c ? tarsk::extractSequence(*c, first, last, sequence) : -1;
}

int32_t _floadanimseq(int32_t entity, tbString* file) {
    tarsk::StringArg name(file);
    tarsk::AnimationController* c = controllerOf(entity);
    if (!c) return -1;
    // Loads only the file's animation. The loaded root's sequences are appended to this entity's
    // controller, then the whole loaded tree is destroyed so only the copied sequences remain. If
    // the load fails, nothing is appended.
    if (tarsk::Entity* root = tarsk::loadModel(tarsk::requireWorld(), name.str(), tarsk::kLoadAnimationOnly)) {
        if (const tarsk::AnimationController* loaded = root->asObject()->animation.get())
            tarsk::appendSequences(*c, *loaded);
        tarsk::destroySubtree(root);
    }
    // Index of the last sequence: with three sequences after the append this returns 2. A failed
    // load still returns the index of the existing last sequence.
    return int32_t(c->sequenceLengths.size()) - 1;
}

int32_t _fanimseq(int32_t entity) {
    tarsk::AnimationController* c = controllerOf(entity);
    return c ? c->sequence : -1;
}

float _fanimtime(int32_t entity) {
    tarsk::AnimationController* c = controllerOf(entity);
    // -1 as a float when there is no controller.
    return c ? c->time : -1;
}

int32_t _fanimlength(int32_t entity) {
    tarsk::AnimationController* c = controllerOf(entity);
    return c ? c->length : -1;
}

int32_t _fanimating(int32_t entity) {
    tarsk::AnimationController* c = controllerOf(entity);
    // The bool becomes 1 or 0; 0 covers both no controller and a stopped controller.
    return c && c->mode != tarsk::kAnimStopped;
}

}  // extern "C"

namespace tarsk {

// Each function pointer goes to the registrar as const void*, paired with its signature text.
#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void registerAnimationCommands(Registrar add) {
    // In a signature, '%' marks an int, '#' a float and '$' a string. A leading mark before the
    // name gives the return type, and "=value" gives a parameter's default.
    ADD("Animate%entity%mode=1#speed=1%sequence=0#transition=0", _fanimate);
    ADD("SetAnimTime%entity#time%anim_seq=0", _fsetanimtime);
    ADD("SetAnimKey%entity%frame%pos_key=1%rot_key=1%scale_key=1", _fsetanimkey);
    ADD("%AddAnimSeq%entity%length", _faddanimseq);
    ADD("%ExtractAnimSeq%entity%first_frame%last_frame%anim_seq=0", _fextractanimseq);
    ADD("%LoadAnimSeq%entity$file", _floadanimseq);
    ADD("%AnimSeq%entity", _fanimseq);
    ADD("#AnimTime%entity", _fanimtime);
    ADD("%AnimLength%entity", _fanimlength);
    ADD("%Animating%entity", _fanimating);
}
#undef ADD

}  // namespace tarsk
