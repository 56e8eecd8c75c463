// The 3D world: the ordered list of root entities, the registry of live entities, the
// last pick and the collision rules.
// Entity handles are checked against the registry always, since a stale handle
// would touch freed memory.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "runtime/engine3d/collide/collision_table.h"
#include "runtime/engine3d/loaders/loader_matrix.h"
#include "runtime/engine3d/pick/pick.h"
#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

class Entity;
class ObjectEntity;
class SpriteSlots;

// What the 3D sound driver hears with: the listener's factors and, as last sent, its
// world position, velocity, forward and up axes. A world without a listener keeps the
// values of no listener.
struct ListenerEars {
    float rolloff = 1, doppler = 1, distance = 1;
    math3d::Vec3 position, velocity, forward{0, 0, 1}, up{0, 1, 0};
    // Times the values were sent (creation, each RenderWorld, the listener's end).
    int64_t updates = 0;
};

struct World {
    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // Destroys every root entity with its subtree.
    ~World();

    Entity* firstRoot = nullptr;
    Entity* lastRoot = nullptr;
    std::unordered_set<const Entity*> entities;
    // The current sound listener, cleared when it is freed.
    Entity* listener = nullptr;
    ListenerEars ears;
    // The sprites' shared driver mesh and slot stack while any sprite exists.
    SpriteSlots* spriteSlots = nullptr;
    PickResult pick;
    CollisionTable collisions;
    // The model loaders' coordinate maps per file extension (LoaderMatrix).
    LoaderMatrixTable loaderMatrices = defaultLoaderMatrices();
    // Opened by a 3D graphics mode; a world opened earlier serves programs without debug
    // checks only.
    bool graphics3D = false;
};

// The open world, or nullptr.
World* currentWorld();
void openWorld(bool graphics3D = false);
void closeWorld();

// The open world; "3D Graphics mode not set" without one, and with debug checks also
// when no 3D graphics mode opened it.
World& requireWorld();
// The live entity of a handle, or the runtime error message.
Entity* liveEntity(int32_t handle, const char* message = "Entity does not exist");
// The live object of a handle: "Entity does not exist", then "Entity is not an object".
ObjectEntity* liveObject(int32_t handle);

}  // namespace tarsk
