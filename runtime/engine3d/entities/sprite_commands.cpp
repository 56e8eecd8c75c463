// The sprite commands: CreateSprite, LoadSprite and the quad's rotation, scale, handle
// and view mode.
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/entities/entity_kind_checks.h"
#include "runtime/engine3d/entities/sprite.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/language/strings.h"

using tarsk::Sprite;

namespace {

// Resolves a handle through modelOfKind with asSprite, passing the error text used for handles
// that are not sprites.
Sprite& sprite(int32_t handle) { return tarsk::modelOfKind(handle, &tarsk::Model::asSprite, "Entity is not a sprite"); }

}  // namespace

extern "C" {

int32_t _fcreatesprite(int32_t parent) {
    return tarsk::createEntity(parent, [](tarsk::World& world) { return new Sprite(world); });
}

int32_t _floadsprite(tbString* file, int32_t flags, int32_t parent) {
    tarsk::StringArg name(file);
    tarsk::requireWorld();
    tarsk::TextureRep* texture = tarsk::loadTexture(name.str(), flags);
    if (!texture) return 0;
    // A texture without frames is released and gives no sprite, like a failed load.
    if (texture->frameCount() == 0) {
        texture->release();
        return 0;
    }
    int32_t handle = tarsk::createEntity(parent, [&](tarsk::World& world) {
        Sprite* made = new Sprite(world);
        made->brush.setTexture(0, texture, 0);
        // Flag 4 wins over flag 2: flags 6 give blend 0, flags 2 give 1, and any other flags, such
        // as the default 1, give 3.
        made->brush.setBlend(flags & 4 ? 0 : flags & 2 ? 1 : 3);
        return made;
    });
    // The loader's reference is released once the sprite's brush has been given the texture.
    texture->release();
    return handle;
}

// Degrees to radians: 90 becomes about 1.5708.
void _frotatesprite(int32_t handle, float angle) { sprite(handle).rotation = angle * 0.017453292f; }

void _fscalesprite(int32_t handle, float x, float y) {
    Sprite& s = sprite(handle);
    s.scaleX = x;
    s.scaleY = y;
}

void _fhandlesprite(int32_t handle, float x, float y) {
    Sprite& s = sprite(handle);
    s.handleX = x;
    s.handleY = y;
}

// The mode is stored unchecked; values other than 1, 3 and 4 make quadAxes keep the entity's own
// axes, as kFree does.
void _fspriteviewmode(int32_t handle, int32_t mode) { sprite(handle).viewMode = mode; }

}  // extern "C"

namespace tarsk {

void registerSpriteCommands(Registrar add) {
    add("%CreateSprite%parent=0", reinterpret_cast<const void*>(_fcreatesprite));
    add("%LoadSprite$file%texture_flags=1%parent=0", reinterpret_cast<const void*>(_floadsprite));
    add("RotateSprite%sprite#angle", reinterpret_cast<const void*>(_frotatesprite));
    add("ScaleSprite%sprite#x_scale#y_scale", reinterpret_cast<const void*>(_fscalesprite));
    add("HandleSprite%sprite#x_handle#y_handle", reinterpret_cast<const void*>(_fhandlesprite));
    add("SpriteViewMode%sprite%view_mode", reinterpret_cast<const void*>(_fspriteviewmode));
}

}  // namespace tarsk
