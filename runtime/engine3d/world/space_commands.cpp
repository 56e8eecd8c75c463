// Conversions between entity spaces, directions and distances between entities.
#include <cmath>

#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/world/entity.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/host/runtime_error.h"

using tarsk::Entity;
using tarsk::liveEntity;
using namespace tarsk::math3d;

namespace {

// Holds the result of the last TFormPoint, TFormVector or TFormNormal, read back by TFormedX,
// TFormedY and TFormedZ; one value is shared by all three.
Vec3 tformed;

// Handle 0 means world space, and the step for that side is skipped.
Entity* optionalEntity(int32_t handle) { return handle ? liveEntity(handle) : nullptr; }

// Wraps a turn in radians into [-pi, pi) and gives it in degrees within [-180, 180).
float wrappedDegrees(float a) {
    // One wrap is enough for the differences passed in, which lie within [−2π, 2π]. Example: 3.5
    // becomes 3.5 − 2π ≈ −2.78, about −159.5 degrees.
    if (a < -kPi)
        a += kTwoPi;
    else if (a >= kPi)
        a -= kTwoPi;
    float d = degrees(a);
    // Converting a value just under π can round to 180 degrees, which this maps to −180.
    return d >= 180 ? d - 360 : d;
}

struct Bearing {
    Vec3 facing, toTarget;
};

Bearing bearing(int32_t src, int32_t dest) {
    Entity* s = liveEntity(src);
    Entity* d = liveEntity(dest);
    const Transform& sw = s->worldTransform();
    // facing is the source's world z axis, scaled with the entity; the callers use only its
    // direction.
    return {sw.m.k, d->worldTransform().t - sw.t};
}

}  // namespace

extern "C" {

void _ftformpoint(float x, float y, float z, int32_t source, int32_t dest) {
    Entity* s = optionalEntity(source);
    Entity* d = optionalEntity(dest);
    Vec3 p{x, y, z};
    // The point goes from source to world with the source's transform, then from world to
    // destination with the inverse of the destination's; a singular destination gives the zero
    // inverse.
    if (s) p = applyPoint(s->worldTransform(), p);
    if (d) p = applyPoint(inverse(d->worldTransform()), p);
    tformed = p;
}

void _ftformvector(float x, float y, float z, int32_t source, int32_t dest) {
    Entity* s = optionalEntity(source);
    Entity* d = optionalEntity(dest);
    Vec3 v{x, y, z};
    // Vectors use the linear part only, so translation is ignored.
    if (s) v = s->worldTransform().m * v;
    if (d) v = inverse(d->worldTransform().m) * v;
    tformed = v;
}

void _ftformnormal(float x, float y, float z, int32_t source, int32_t dest) {
    Entity* s = optionalEntity(source);
    Entity* d = optionalEntity(dest);
    Vec3 n{x, y, z};
    // cofactor keeps normals perpendicular under non-uniform scale. Its determinant factor is
    // removed by the final normalize, and a zero result stays (0, 0, 0).
    if (s) n = cofactor(s->worldTransform().m) * n;
    if (d) n = cofactor(inverse(d->worldTransform().m)) * n;
    tformed = normalized(n);
}

float _ftformedx() { return tformed.x; }
float _ftformedy() { return tformed.y; }
float _ftformedz() { return tformed.z; }

float _fvectoryaw(float x, float y, float z) { return degrees(vectorYaw({x, y, z})); }
float _fvectorpitch(float x, float y, float z) { return degrees(vectorPitch({x, y, z})); }

float _fdeltayaw(int32_t src, int32_t dest) {
    Bearing b = bearing(src, dest);
    // Because vectorYaw is −atan2(x, z), this is the target's yaw minus the facing yaw. Facing +z
    // with the target on +x gives 0 − π/2, so −90 degrees.
    return wrappedDegrees(std::atan2(b.facing.x, b.facing.z) - std::atan2(b.toTarget.x, b.toTarget.z));
}

float _fdeltapitch(int32_t src, int32_t dest) {
    Bearing b = bearing(src, dest);
    // The target's pitch minus the facing pitch, in vectorPitch's sign: a target straight above a
    // level source gives −90.
    return wrappedDegrees(vectorPitch(b.toTarget) - vectorPitch(b.facing));
}

float _fentitydistance(int32_t source, int32_t destination) {
    Entity* s = liveEntity(source);
    Entity* d = liveEntity(destination);
    return length(d->worldTransform().t - s->worldTransform().t);
}

float _fgetmatelement(int32_t entity, int32_t row, int32_t column) {
    const Transform& t = liveEntity(entity)->worldTransform();
    // Always checked: the indices address the transform's memory.
    if (row < 0 || column < 0 || column > 2) tarsk::runtimeError("Matrix element out of range");
    // Rows 0 to 2 are the axes i, j, k, and any higher row reads the translation; the column picks
    // x, y or z.
    const Vec3& v = row == 0 ? t.m.i : row == 1 ? t.m.j : row == 2 ? t.m.k : t.t;
    return column == 0 ? v.x : column == 1 ? v.y : v.z;
}

}  // extern "C"

namespace tarsk {

void registerSpaceCommands(Registrar add) {
    add("TFormPoint#x#y#z%source_entity%dest_entity", reinterpret_cast<const void*>(_ftformpoint));
    add("TFormVector#x#y#z%source_entity%dest_entity", reinterpret_cast<const void*>(_ftformvector));
    add("TFormNormal#x#y#z%source_entity%dest_entity", reinterpret_cast<const void*>(_ftformnormal));
    add("#TFormedX", reinterpret_cast<const void*>(_ftformedx));
    add("#TFormedY", reinterpret_cast<const void*>(_ftformedy));
    add("#TFormedZ", reinterpret_cast<const void*>(_ftformedz));
    add("#VectorYaw#x#y#z", reinterpret_cast<const void*>(_fvectoryaw));
    add("#VectorPitch#x#y#z", reinterpret_cast<const void*>(_fvectorpitch));
    add("#DeltaYaw%src_entity%dest_entity", reinterpret_cast<const void*>(_fdeltayaw));
    add("#DeltaPitch%src_entity%dest_entity", reinterpret_cast<const void*>(_fdeltapitch));
    add("#EntityDistance%source_entity%destination_entity", reinterpret_cast<const void*>(_fentitydistance));
    add("#GetMatElement%entity%row%column", reinterpret_cast<const void*>(_fgetmatelement));
}

}  // namespace tarsk
