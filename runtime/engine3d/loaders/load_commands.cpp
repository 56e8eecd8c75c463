// The model loading commands: LoadMesh, LoadAnimMesh and LoaderMatrix.
#include "runtime/engine3d/animation/animation_playback.h"
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/loaders/model_file.h"
#include "runtime/engine3d/loaders/model_loading.h"
#include "runtime/engine3d/world/entity_lifecycle.h"
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/host/arena.h"
#include "runtime/language/strings.h"

namespace {

// Always checked: a stale handle would touch freed memory.
tarsk::Entity* optionalParent(int32_t parent) {
    // Handle 0 means no parent; any other handle goes through liveEntity with this message.
    return parent ? tarsk::liveEntity(parent, "Parent entity does not exist") : nullptr;
}

}  // namespace

extern "C" {

// Loads a static model, passes it through collapseModel and attaches the result to the parent,
// returning its handle, or 0 when loading fails.
int32_t _floadmesh(tbString* file, int32_t parent) {
    tarsk::StringArg name(file);
    tarsk::World& world = tarsk::requireWorld();
    tarsk::Entity* parentEntity = optionalParent(parent);
    tarsk::Entity* root = tarsk::loadModel(world, name.str(), tarsk::kLoadStatic);
    if (!root) return 0;
    return tarsk::handleOf(tarsk::finishCreation(tarsk::collapseModel(world, root), parentEntity));
}

int32_t _floadanimmesh(tbString* file, int32_t parent) {
    tarsk::StringArg name(file);
    tarsk::World& world = tarsk::requireWorld();
    tarsk::Entity* parentEntity = optionalParent(parent);
    // Loaded with no flags and kept as loaded, without the collapse LoadMesh applies.
    tarsk::Entity* root = tarsk::loadModel(world, name.str(), 0);
    if (!root) return 0;
    // Posed at frame 0 of sequence 0, stopped.
    if (tarsk::AnimationController* animation = root->asObject()->animation.get()) tarsk::animate(*animation, 1, 0, 0, 0);
    // Only a model that has an animation controller gets posed; either way the root is attached
    // and its handle returned.
    return tarsk::handleOf(tarsk::finishCreation(root, parentEntity));
}

void _floadermatrix(tbString* extension, float xx, float xy, float xz, float yx, float yy, float yz, float zx,
                    float zy, float zz) {
    tarsk::StringArg text(extension);
    tarsk::World& world = tarsk::requireWorld();
    // Keyed by the exact extension text, so a later call for the same text replaces the earlier
    // matrix; the translation part is left at its default.
    world.loaderMatrices[text.str()] = {{{xx, xy, xz}, {yx, yy, yz}, {zx, zy, zz}}, {}};
}

}  // extern "C"

namespace tarsk {

void registerLoaderCommands(Registrar add) {
    // Each signature string is registered with its C entry point; parent defaults to 0, meaning no
    // parent.
    add("%LoadMesh$file%parent=0", reinterpret_cast<const void*>(_floadmesh));
    add("%LoadAnimMesh$file%parent=0", reinterpret_cast<const void*>(_floadanimmesh));
    add("LoaderMatrix$file_ext#xx#xy#xz#yx#yy#yz#zx#zy#zz", reinterpret_cast<const void*>(_floadermatrix));
}

}  // namespace tarsk
