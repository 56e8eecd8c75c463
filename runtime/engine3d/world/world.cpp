/*
 * Keeps the one open World in a function-local static, which openWorld replaces and closeWorld
 * resets, and turns handles into live entities by looking them up in that world's registry.
 * Opening also resets the texture filters and the texture path, and closing frees every brush once
 * the world's entities are gone.
 */
#include "runtime/engine3d/world/world.h"

#include <memory>

#include "runtime/engine3d/mesh/brush_registry.h"
#include "runtime/engine3d/world/entity.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"

namespace tarsk {

namespace {
std::unique_ptr<World>& openedWorld() {
    static std::unique_ptr<World> world;
    return world;
}
}  // namespace

World::~World() {
    while (firstRoot) destroySubtree(firstRoot);
}

World* currentWorld() { return openedWorld().get(); }

void openWorld(bool graphics3D) {
    openedWorld() = std::make_unique<World>();
    openedWorld()->graphics3D = graphics3D;
    resetTextureFilters();
    setTexturePath("");
}

void closeWorld() {
    openedWorld().reset();
    freeAllBrushes();
}

World& requireWorld() {
    World* world = currentWorld();
    if (!world || (debugChecks && !world->graphics3D)) runtimeError("3D Graphics mode not set");
    return *world;
}

Entity* liveEntity(int32_t handle, const char* message) {
    World* world = currentWorld();
    Entity* entity = fromHandle<Entity>(handle);
    // A zero handle, no open world or a pointer missing from the registry each raise the error,
    // and the pointer from fromHandle is only looked up, not dereferenced, before that check.
    if (!handle || !world || world->entities.count(entity) == 0) runtimeError(message);
    return entity;
}

ObjectEntity* liveObject(int32_t handle) {
    ObjectEntity* object = liveEntity(handle)->asObject();
    if (!object) runtimeError("Entity is not an object");
    return object;
}

}  // namespace tarsk
