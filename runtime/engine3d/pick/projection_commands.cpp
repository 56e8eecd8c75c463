// CameraProject with the projected point it leaves for ProjectedX/Y/Z, and EntityInView.
#include "runtime/engine3d/render/camera.h"
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/pick/projection.h"
#include "runtime/engine3d/world/world.h"

namespace {

// The result of the last CameraProject, read by the three ProjectedX/Y/Z commands; it stays until
// the next projection and starts as zeros.
tarsk::math3d::Vec3 projected;

}  // namespace

extern "C" {

void _fcameraproject(int32_t camera, float x, float y, float z) {
    // liveCamera raises a runtime error for a handle that is not a live camera, so this never
    // dereferences null.
    projected = tarsk::projectToViewport(*tarsk::liveCamera(camera), {x, y, z});
}

float _fprojectedx() { return projected.x; }
float _fprojectedy() { return projected.y; }
float _fprojectedz() { return projected.z; }

int32_t _fentityinview(int32_t entity, int32_t camera) {
    tarsk::Entity* e = tarsk::liveEntity(entity);
    // Returns 1 or 0 because the command is exposed with an integer result.
    return tarsk::entityInView(*e, *tarsk::liveCamera(camera)) ? 1 : 0;
}

}  // extern "C"

namespace tarsk {

void registerProjectionCommands(Registrar add) {
    // In these signatures a leading % matches an int32 result, a leading # a float result, and no
    // prefix a void one, as the functions below show; parameters follow the same marks.
    add("CameraProject%camera#x#y#z", reinterpret_cast<const void*>(_fcameraproject));
    add("#ProjectedX", reinterpret_cast<const void*>(_fprojectedx));
    add("#ProjectedY", reinterpret_cast<const void*>(_fprojectedy));
    add("#ProjectedZ", reinterpret_cast<const void*>(_fprojectedz));
    add("%EntityInView%entity%camera", reinterpret_cast<const void*>(_fentityinview));
}

}  // namespace tarsk
