// The MD2 commands: LoadMD2, AnimateMD2 and the playback queries.
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/entities/entity_kind_checks.h"
#include "runtime/engine3d/entities/md2.h"
#include "runtime/engine3d/loaders/model_loading.h"
#include "runtime/language/strings.h"

using tarsk::MD2;

namespace {

// Every MD2 command goes through this, so a dead handle, a non-model and a non-MD2 model each
// raise their own error.
MD2& md2(int32_t handle) { return tarsk::modelOfKind(handle, &tarsk::Model::asMD2, "Entity is not an MD2 Model"); }

}  // namespace

extern "C" {

// The world and parent are checked before the file is read. An unreadable or malformed file
// returns 0 with no entity made, rather than raising an error.
int32_t _floadmd2(tbString* file, int32_t parent) {
    tarsk::StringArg name(file);
    tarsk::World& world = tarsk::requireWorld();
    tarsk::Entity* parentEntity = parent ? tarsk::liveEntity(parent, "Parent entity does not exist") : nullptr;
    std::vector<uint8_t> bytes;
    // Shared, since every copy of the entity keeps the same data.
    auto data = std::make_shared<tarsk::MD2Data>();
    if (!tarsk::readFileBytes(name.str(), bytes) || !tarsk::readMD2(bytes.data(), bytes.size(), *data)) return 0;
    return tarsk::handleOf(tarsk::finishCreation(new MD2(world, std::move(data)), parentEntity));
}

void _fanimatemd2(int32_t handle, int32_t mode, float speed, int32_t first, int32_t last, float transition) {
    md2(handle).play(mode, speed, first, last, transition);
}

float _fmd2animtime(int32_t handle) { return md2(handle).playback().time; }

int32_t _fmd2animlength(int32_t handle) { return md2(handle).data().frameCount(); }

// Any nonzero playback mode counts as animating.
int32_t _fmd2animating(int32_t handle) { return md2(handle).playback().mode != 0 ? 1 : 0; }

}  // extern "C"

namespace tarsk {

void registerMD2Commands(Registrar add) {
    // The marks follow the C signatures: % for int32_t results and arguments, # for float, $ for
    // the string, and no mark on the void AnimateMD2.
    add("%LoadMD2$file%parent=0", reinterpret_cast<const void*>(_floadmd2));
    add("AnimateMD2%md2%mode=1#speed=1%first_frame=0%last_frame=9999#transition=0",
        reinterpret_cast<const void*>(_fanimatemd2));
    add("#MD2AnimTime%md2", reinterpret_cast<const void*>(_fmd2animtime));
    add("%MD2AnimLength%md2", reinterpret_cast<const void*>(_fmd2animlength));
    add("%MD2Animating%md2", reinterpret_cast<const void*>(_fmd2animating));
}

}  // namespace tarsk
