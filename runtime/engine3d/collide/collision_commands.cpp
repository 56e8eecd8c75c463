// Collision rules, collision types, radii and boxes, and the contacts of the last world
// update.
#include <algorithm>
#include <vector>

#include "runtime/engine3d/collide/collision_table.h"
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"

using tarsk::CollisionEntry;
using tarsk::handleOf;
using tarsk::liveObject;

namespace {

// Always checked: a wrong index would read past the list.
const CollisionEntry& entryOf(int32_t entity, int32_t index) {
    const std::vector<CollisionEntry>& list = liveObject(entity)->collisions;
    if (index < 1 || std::size_t(index) > list.size()) tarsk::runtimeError("Collision index out of range");
    // Indices are 1-based: index 1 reads list[0] and index size() reads the last entry.
    return list[std::size_t(index) - 1];
}

}  // namespace

extern "C" {

void _fcollisions(int32_t sourceType, int32_t destinationType, int32_t method, int32_t response) {
    // CollisionTable::add drops a source outside 0 to 999 and any repeat of a source and
    // destination pair, so the first Collisions call for a pair decides its method and response.
    tarsk::requireWorld().collisions.add(sourceType, {destinationType, method, response});
}

// Only the rule lists are emptied; entity types and the contacts already recorded on entities are
// left as they are.
void _fclearcollisions() { tarsk::requireWorld().collisions.clear(); }

void _fentitytype(int32_t entity, int32_t type, int32_t recursive) {
    tarsk::ObjectEntity* object = liveObject(entity);
    // Without debug checks an out-of-range type is stored anyway; CollisionTable::gather and
    // rulesOf ignore such a type.
    if (tarsk::debugChecks && !tarsk::CollisionTable::validType(type))
        tarsk::runtimeError("EntityType ID must be in the range 0...999");
    // Only object entities carry a collision type, so other entities in the subtree are skipped;
    // each retyped object also has its collision state reset.
    auto setType = [type](tarsk::Entity* e) {
        if (tarsk::ObjectEntity* o = e->asObject()) {
            o->collisionType = type;
            o->resetCollisionState();
        }
    };
    if (recursive)
        tarsk::forEachInSubtree(object, setType);
    else
        setType(object);
}

int32_t _fgetentitytype(int32_t entity) { return liveObject(entity)->collisionType; }

void _fresetentity(int32_t entity) { liveObject(entity)->resetCollisionState(); }

void _fentityradius(int32_t entity, float xRadius, float yRadius) {
    // A y radius of 0 means the same as x, which gives a sphere: radius 2 alone gives (2, 2, 2),
    // and 2 with 1 gives (2, 1, 2); z always follows x.
    liveObject(entity)->collisionRadii = {xRadius, yRadius != 0 ? yRadius : xRadius, xRadius};
}

void _fentitybox(int32_t entity, float x, float y, float z, float width, float height, float depth) {
    tarsk::ObjectEntity* object = liveObject(entity);
    // Negative extents are allowed and sorted per axis: x = 5 with width = -2 gives min 3 and max
    // 5.
    object->collisionBoxMin = {std::min(x, x + width), std::min(y, y + height), std::min(z, z + depth)};
    object->collisionBoxMax = {std::max(x, x + width), std::max(y, y + height), std::max(z, z + depth)};
}

// The other party may have been freed since the contact: it counts for no type then.
int32_t _fentitycollided(int32_t entity, int32_t type) {
    tarsk::ObjectEntity* object = liveObject(entity);
    // An entry's pointer is dereferenced only after it is found in the world's live entity set;
    // entries are scanned in recorded order, so the result is the first live matching contact, or
    // 0 if there is none.
    const auto& live = object->world().entities;
    for (const CollisionEntry& entry : object->collisions) {
        if (!live.count(entry.entity)) continue;
        tarsk::ObjectEntity* other = entry.entity->asObject();
        if (other && other->collisionType == type) return handleOf(other);
    }
    return 0;
}

// The valid indices for the Collision* queries run from 1 to this count.
int32_t _fcountcollisions(int32_t entity) { return int32_t(liveObject(entity)->collisions.size()); }

float _fcollisionx(int32_t entity, int32_t index) { return entryOf(entity, index).point.x; }
float _fcollisiony(int32_t entity, int32_t index) { return entryOf(entity, index).point.y; }
float _fcollisionz(int32_t entity, int32_t index) { return entryOf(entity, index).point.z; }
float _fcollisionnx(int32_t entity, int32_t index) { return entryOf(entity, index).normal.x; }
float _fcollisionny(int32_t entity, int32_t index) { return entryOf(entity, index).normal.y; }
float _fcollisionnz(int32_t entity, int32_t index) { return entryOf(entity, index).normal.z; }
float _fcollisiontime(int32_t entity, int32_t index) { return entryOf(entity, index).time; }
int32_t _fcollisionentity(int32_t entity, int32_t index) { return handleOf(entryOf(entity, index).entity); }
int32_t _fcollisionsurface(int32_t entity, int32_t index) { return handleOf(entryOf(entity, index).surface); }
// Only the low 16 bits are returned, so the -1 of a contact that is not a polygon reads as 65535.
int32_t _fcollisiontriangle(int32_t entity, int32_t index) { return entryOf(entity, index).triangle & 0xFFFF; }

}  // extern "C"

namespace tarsk {

// In the signatures, a leading % or # means an int32_t or float result and no prefix means void;
// parameters use % for int32_t, # for float and $ for a string, and =value gives a default.
#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void registerCollisionCommands(Registrar add) {
    ADD("Collisions%source_type%destination_type%method%response", _fcollisions);
    ADD("ClearCollisions", _fclearcollisions);
    // With recursive left at 0, only the entity itself is retyped.
    ADD("EntityType%entity%collision_type%recursive=0", _fentitytype);
    ADD("%GetEntityType%entity", _fgetentitytype);
    ADD("ResetEntity%entity", _fresetentity);
    ADD("EntityRadius%entity#x_radius#y_radius=0", _fentityradius);
    ADD("EntityBox%entity#x#y#z#width#height#depth", _fentitybox);
    ADD("%EntityCollided%entity%type", _fentitycollided);
    ADD("%CountCollisions%entity", _fcountcollisions);
    ADD("#CollisionX%entity%collision_index", _fcollisionx);
    ADD("#CollisionY%entity%collision_index", _fcollisiony);
    ADD("#CollisionZ%entity%collision_index", _fcollisionz);
    ADD("#CollisionNX%entity%collision_index", _fcollisionnx);
    ADD("#CollisionNY%entity%collision_index", _fcollisionny);
    ADD("#CollisionNZ%entity%collision_index", _fcollisionnz);
    ADD("#CollisionTime%entity%collision_index", _fcollisiontime);
    ADD("%CollisionEntity%entity%collision_index", _fcollisionentity);
    ADD("%CollisionSurface%entity%collision_index", _fcollisionsurface);
    ADD("%CollisionTriangle%entity%collision_index", _fcollisiontriangle);
}
#undef ADD

}  // namespace tarsk
