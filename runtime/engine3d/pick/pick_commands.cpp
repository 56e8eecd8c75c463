// Pick modes, picks through camera pixels, along lines and entity axes, the pick result and lines of sight.
#include "runtime/engine3d/render/camera.h"
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/world/object_entity.h"
#include "runtime/engine3d/pick/pick.h"
#include "runtime/engine3d/pick/projection.h"
#include "runtime/engine3d/pick/swept_sphere.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/host/arena.h"

using tarsk::handleOf;
using tarsk::liveEntity;
using tarsk::liveObject;
using namespace tarsk::math3d;

namespace {

// The open world's pick result; without a world, that of a new one.
const tarsk::PickResult& pickResult() {
    // A default PickResult is shared by all reads made while no world is open.
    static const tarsk::PickResult none;
    tarsk::World* world = tarsk::currentWorld();
    return world ? world->pick : none;
}

int32_t pickAlong(Vec3 origin, Vec3 direction, float radius) {
    return handleOf(tarsk::pick(tarsk::requireWorld(), {origin, direction, radius}));
}

}  // namespace

extern "C" {

void _fentitypickmode(int32_t entity, int32_t geometry, int32_t obscurer) {
    tarsk::ObjectEntity* object = liveObject(entity);
    // The value is stored as given; sweepObjectGeometry treats values other than 1, 2 and 3 as
    // never hit.
    object->pickGeometry = geometry;
    object->obscurer = obscurer != 0;
}

int32_t _fcamerapick(int32_t camera, float viewportX, float viewportY) {
    tarsk::Camera* c = tarsk::liveCamera(camera);
    // The swept line comes from the camera through the given viewport point, and the result is the
    // picked entity's handle.
    return handleOf(tarsk::pick(tarsk::requireWorld(), tarsk::cameraLineThrough(*c, viewportX, viewportY)));
}

int32_t _flinepick(float x, float y, float z, float dx, float dy, float dz, float radius) {
    return pickAlong({x, y, z}, {dx, dy, dz}, radius);
}

int32_t _fentitypick(int32_t entity, float range) {
    const Transform& world = liveEntity(entity)->worldTransform();
    // The entity's world.m.k is scaled by range with a zero radius, so a PickedTime of 0.5 at
    // range 100 means 50 range units along it.
    return pickAlong(world.t, world.m.k * range, 0);
}

float _fpickedx() { return pickResult().point.x; }
float _fpickedy() { return pickResult().point.y; }
float _fpickedz() { return pickResult().point.z; }
float _fpickednx() { return pickResult().normal.x; }
float _fpickedny() { return pickResult().normal.y; }
float _fpickednz() { return pickResult().normal.z; }
float _fpickedtime() { return pickResult().time; }
int32_t _fpickedentity() { return handleOf(pickResult().entity); }
int32_t _fpickedsurface() { return handleOf(pickResult().surface); }
// The index is masked to its low 16 bits: no polygon (−1) reads as 65535, and index 70000 reads as
// 4464.
int32_t _fpickedtriangle() { return pickResult().triangle & 0xFFFF; }

int32_t _fentityvisible(int32_t src, int32_t dest) {
    tarsk::ObjectEntity* source = liveObject(src);
    tarsk::ObjectEntity* destination = liveObject(dest);
    // The source and destination objects themselves are excluded from blocking inside
    // entityVisible.
    return tarsk::entityVisible(tarsk::requireWorld(), *source, *destination) ? 1 : 0;
}

}  // extern "C"

namespace tarsk {

// A leading % or # matches an int32 or float result, and no mark a void one; the same marks
// precede int32 and float parameters, and =value gives a default, as in obscurer=1.
void registerPickCommands(Registrar add) {
    add("EntityPickMode%entity%pick_geometry%obscurer=1", reinterpret_cast<const void*>(_fentitypickmode));
    add("%CameraPick%camera#viewport_x#viewport_y", reinterpret_cast<const void*>(_fcamerapick));
    add("%LinePick#x#y#z#dx#dy#dz#radius=0", reinterpret_cast<const void*>(_flinepick));
    add("%EntityPick%entity#range", reinterpret_cast<const void*>(_fentitypick));
    add("#PickedX", reinterpret_cast<const void*>(_fpickedx));
    add("#PickedY", reinterpret_cast<const void*>(_fpickedy));
    add("#PickedZ", reinterpret_cast<const void*>(_fpickedz));
    add("#PickedNX", reinterpret_cast<const void*>(_fpickednx));
    add("#PickedNY", reinterpret_cast<const void*>(_fpickedny));
    add("#PickedNZ", reinterpret_cast<const void*>(_fpickednz));
    add("#PickedTime", reinterpret_cast<const void*>(_fpickedtime));
    add("%PickedEntity", reinterpret_cast<const void*>(_fpickedentity));
    add("%PickedSurface", reinterpret_cast<const void*>(_fpickedsurface));
    add("%PickedTriangle", reinterpret_cast<const void*>(_fpickedtriangle));
    add("%EntityVisible%src_entity%dest_entity", reinterpret_cast<const void*>(_fentityvisible));
}

}  // namespace tarsk
