// A world for the collision tests: panels of two triangles facing a given way, moving
// spheres, and one world update.
#pragma once

#include <cmath>

#include "runtime/engine3d/world/update_world.h"
#include "runtime/engine3d/world/world.h"
#include "tests/engine3d/engine3d_fixture.h"

namespace tarsk::test {

class Collide : public World3D {
protected:
    // A square mesh panel of the given half size around centre, facing normal (a unit
    // vector), of collision type 2.
    static int32_t panel(math3d::Vec3 centre, math3d::Vec3 normal, float halfSize = 20) {
        using namespace math3d;
        Vec3 u = normalized(cross(normal, std::abs(normal.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0}));
        Vec3 v = cross(normal, u);  // cross(u, v) = normal, so the triangles face it
        Vec3 a = centre - u * halfSize - v * halfSize;
        Vec3 corners[4] = {a, a + u * (2 * halfSize), a + u * (2 * halfSize) + v * (2 * halfSize),
                           a + v * (2 * halfSize)};
        int32_t mesh = _fcreatemesh(0), surface = _fcreatesurface(mesh, 0);
        for (Vec3 c : corners) _faddvertex(surface, c.x, c.y, c.z, 0, 0, 1);
        _faddtriangle(surface, 0, 1, 2);
        _faddtriangle(surface, 0, 2, 3);
        _fentitytype(mesh, 2, 0);
        return mesh;
    }
    // A pivot of collision type 1 and radius 1 at p, its sweep starting there.
    static int32_t ball(math3d::Vec3 p, int32_t type = 1) {
        int32_t e = _fcreatepivot(0);
        _fpositionentity(e, p.x, p.y, p.z, 1);
        _fentitytype(e, type, 0);
        return e;
    }
    static void moveTo(int32_t e, math3d::Vec3 p) { _fpositionentity(e, p.x, p.y, p.z, 1); }
    static void update() { updateWorld(*currentWorld(), 1); }
    static math3d::Vec3 at(int32_t e) { return position(e, 1); }
    static math3d::Vec3 point(int32_t e, int32_t i) {
        return {_fcollisionx(e, i), _fcollisiony(e, i), _fcollisionz(e, i)};
    }
    static math3d::Vec3 normal(int32_t e, int32_t i) {
        return {_fcollisionnx(e, i), _fcollisionny(e, i), _fcollisionnz(e, i)};
    }
};

}  // namespace tarsk::test
