#include "runtime/engine3d/collide/sweep.h"

#include <cmath>

#include "runtime/engine3d/collide/collision_table.h"
#include "runtime/engine3d/pick/pick_geometry.h"
#include "runtime/engine3d/pick/swept_sphere.h"
#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

using namespace math3d;

namespace {

constexpr int kMaxContacts = 10;
constexpr float kStill = 0.000001f;      // displacements this small count as none
constexpr float kPlaneGap = 0.001f;      // the sliding plane lies this far in front of the contact
constexpr float kParallel = 0.999999f;   // |n·n0| from which two planes make a wedge

// Kept in double precision: a fast mover's destination lies far behind the plane, and
// projecting it back in single precision would lose the plane's position.
struct SlidePlane {
    Vec3 n;
    double d;

    double distance(Vec3 p) const { return double(n.x) * p.x + double(n.y) * p.y + double(n.z) * p.z + d; }
    Vec3 project(Vec3 p) const {
        double e = distance(p);
        return {float(p.x - n.x * e), float(p.y - n.y * e), float(p.z - n.z * e)};
    }
};

// The nearest contact of one iteration and the rule that found it.
struct Contact {
    ObjectEntity* other = nullptr;
    int32_t response = 0;
    CollisionRecord record;
};

float horizontalLength(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

bool isStill(Vec3 v) { return std::fabs(v.x) <= kStill && std::fabs(v.y) <= kStill && std::fabs(v.z) <= kStill; }

// The placement squeezed vertically by k (rows scaled by diag(1, k, 1)).
Transform scaledVertically(Transform placement, float k) {
    placement.m.i.y *= k;
    placement.m.j.y *= k;
    placement.m.k.y *= k;
    placement.t.y *= k;
    return placement;
}

// The destination at its previous placement in the space where the ellipsoid is a
// sphere. A squeezed box stays a box only when its vertical axis is the world's, so a
// tilted box is squeezed along its own vertical axis.
bool sweepDestination(ObjectEntity& destination, int32_t method, float k, const SweptSphere& line,
                      CollisionRecord& record) {
    const Transform& previous = destination.previousWorldTransform;
    if (k == 1) return sweepObjectGeometry(destination, method, previous, line, record);
    if (method != 3) return sweepObjectGeometry(destination, method, scaledVertically(previous, k), line, record);
    Transform frame = unscaledFrame(previous);
    frame.t.y *= k;
    Vec3 min = destination.collisionBoxMin, max = destination.collisionBoxMax;
    min.y *= k;
    max.y *= k;
    return sweepBox(line, frame, min, max, record);
}

Contact nearestContact(ObjectEntity& mover, const CollisionTable& table, float k, const SweptSphere& line) {
    Contact contact;
    for (const CollisionRule& rule : table.rulesOf(mover.collisionType)) {
        for (ObjectEntity* other : table.objectsOf(rule.destination)) {
            if (other == &mover) continue;
            // Surface and triangle belong to the kept contact only.
            CollisionRecord trial = contact.record;
            trial.surface = nullptr;
            trial.triangle = -1;
            if (!sweepDestination(*other, rule.method, k, line, trial)) continue;
            contact = {other, rule.response, trial};
        }
    }
    return contact;
}

void record(ObjectEntity& party, Entity& other, Vec3 point, const CollisionRecord& r) {
    party.collisions.push_back({&other, point, r.time, r.normal, r.surface, r.triangle});
}

// The point of the line where planes a and b meet nearest to p.
Vec3 ontoCrease(const SlidePlane& a, const SlidePlane& b, Vec3 p) {
    Vec3 u = cross(a.n, b.n);
    Vec3 onBoth = (cross(b.n, u) * float(-a.d) + cross(u, a.n) * float(-b.d)) * (1 / dot(u, u));
    Vec3 direction = normalized(u);
    return onBoth + direction * dot(p - onBoth, direction);
}

}  // namespace

void sweepObject(ObjectEntity& object, const CollisionTable& table) {
    const Vec3 start = object.previousWorldTransform.t, end = object.worldTransform().t;
    if (isStill(end - start)) {
        if (start.x != end.x || start.y != end.y || start.z != end.z) object.setWorldPosition(start);
        return;
    }
    const float rx = object.collisionRadii.x, ry = object.collisionRadii.y;
    const float k = rx != ry ? rx / ry : 1;
    Vec3 s{start.x, start.y * k, start.z}, d{end.x, end.y * k, end.z};
    const Vec3 initial = d - s;
    float travel = length(initial), horizontalTravel = horizontalLength(initial);
    SlidePlane planes[2];
    int planeCount = 0, contacts = 0;
    for (;;) {
        const SweptSphere line{s, d - s, rx};
        Contact contact = nearestContact(object, table, k, line);
        if (!contact.other) break;
        if (++contacts == kMaxContacts) {
            object.setWorldPosition(start);
            return;
        }
        const Vec3 n = contact.record.normal;
        const Vec3 centre = s + line.direction * contact.record.time;
        Vec3 point = centre - n * rx;
        point.y *= 1 / k;
        record(object, *contact.other, point, contact.record);
        record(*contact.other, object, point, contact.record);

        const SlidePlane plane{n, -SlidePlane{n, 0}.distance(centre) - kPlaneGap};
        float backed = float(-plane.distance(s) / dot(n, line.direction));
        if (backed > 0) {
            s = s + line.direction * backed;
            travel *= 1 - backed;
            horizontalTravel *= 1 - backed;
        }
        if (contact.response == 1) {
            d = s;
            break;
        }
        const Vec3 slid = plane.project(d);
        if (planeCount == 0) {
            d = slid;
        } else if (planeCount == 1) {
            if (planes[0].distance(slid) >= 0) {
                d = slid;
                planeCount = 0;
            } else if (std::fabs(dot(n, planes[0].n)) >= kParallel) {
                object.setWorldPosition(start);  // wedged between two parallel planes
                return;
            } else {
                d = ontoCrease(plane, planes[0], d);
            }
        } else {
            if (planes[0].distance(slid) < 0 || planes[1].distance(slid) < 0) {
                d = s;
                break;
            }
            d = slid;
            planeCount = 0;
        }
        Vec3 v = d - s;
        if (dot(v, initial) <= 0) {
            d = s;
            break;
        }
        if (contact.response == 2) {
            float len = length(v);
            if (len <= kStill) {
                d = s;
                break;
            }
            if (len > travel) v = v * (travel / len);
        } else if (contact.response == 3) {
            float h = horizontalLength(v);
            if (h <= kStill) {
                d = s;
                break;
            }
            if (h > horizontalTravel) v = v * (horizontalTravel / h);
        }
        d = s + v;
        planes[planeCount++] = plane;
    }
    if (contacts) object.setWorldPosition({d.x, d.y * (1 / k), d.z});
}

}  // namespace tarsk
