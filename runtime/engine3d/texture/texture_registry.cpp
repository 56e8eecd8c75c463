// The texture registry: every handle given to a program, whether or not debug checks are on.
#include <set>

#include "runtime/engine3d/texture/texture.h"
#include "runtime/engine3d/texture/texture_cache.h"
#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"

namespace tarsk {
namespace {

std::set<Texture*>& registry() {
    static std::set<Texture*> textures;
    return textures;
}

}  // namespace

Texture* registerTexture(TextureRep* rep) {
    auto* texture = new Texture(rep);
    registry().insert(texture);
    return texture;
}

Texture* checkedTexture(int32_t handle) {
    // The handle is looked up as a pointer in the set and used only when found, so a freed handle
    // raises the error instead of being dereferenced.
    auto found = registry().find(fromHandle<Texture>(handle));
    if (found == registry().end()) runtimeError("Texture does not exist");
    return *found;
}

void freeTexture(Texture* texture) {
    // Deletes only what the registry held, so a second free of the same handle does nothing.
    if (registry().erase(texture)) delete texture;
}

void freeAllTextures() {
    std::set<Texture*> textures;
    // Swapping first leaves the registry empty while the textures are deleted.
    textures.swap(registry());
    for (Texture* texture : textures) delete texture;
}

void closeTextures() {
    // Handles go first, so entries that only they held release their frames normally; the canvases
    // of the rest are dropped afterwards.
    freeAllTextures();
    dropAllTextureCanvases();
}

int32_t activeTextureCount() { return liveTextureDataCount(); }

}  // namespace tarsk
