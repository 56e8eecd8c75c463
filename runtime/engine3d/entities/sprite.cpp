/*
 * Builds each sprite's camera-facing quad per view from the tweened rotation and scale and writes
 * it into the slot it holds in the world's SpriteSlots, taken on construction and given back on
 * destruction. beginRender has to run before prepareView, since quadAxes reads the render values
 * it sets. prepareView culls the quad against the frustum, picks the winding from handedness and
 * queues the slot's four vertices and two triangles.
 */
#include "runtime/engine3d/entities/sprite.h"

#include <cmath>

#include "runtime/engine3d/entities/driver_vertex.h"
#include "runtime/engine3d/entities/sprite_slots.h"
#include "runtime/engine3d/render/gx_scene3d.h"
#include "runtime/engine3d/render/render_queue.h"
#include "runtime/engine3d/world/world.h"

namespace tarsk {

using math3d::Matrix3;
using math3d::Vec3;

Sprite::Sprite(World& world) : Model(world), slot_(SpriteSlots::take(world)) {
    worldSpace = true;
    brush.setFX(kFxFullBright);
}

Sprite::Sprite(const Sprite& source, World& world)
    : Model(source, world),
      rotation(source.rotation),
      scaleX(source.scaleX),
      scaleY(source.scaleY),
      handleX(source.handleX),
      handleY(source.handleY),
      viewMode(source.viewMode),
      slot_(SpriteSlots::take(world)) {
    worldSpace = true;
}

Sprite::~Sprite() { SpriteSlots::release(world(), slot_); }

Entity* Sprite::clone() const { return new Sprite(*this, world()); }

void Sprite::capture() {
    Model::capture();
    capturedSpriteRotation_ = rotation;
    capturedScaleX_ = scaleX;
    capturedScaleY_ = scaleY;
}

bool Sprite::beginRender(float tween) {
    bool shown = Model::beginRender(tween);
    // Without a capture, or at tween 1, the current values are used as they are; tween 0.25 from
    // rotation 0 to 1 gives 0.25.
    bool between = tween != 1 && captured;
    auto tweened = [&](float from, float to) { return between ? from + tween * (to - from) : to; };
    renderRotation_ = tweened(capturedSpriteRotation_, rotation);
    renderScaleX_ = tweened(capturedScaleX_, scaleX);
    renderScaleY_ = tweened(capturedScaleY_, scaleY);
    return shown;
}

Matrix3 Sprite::quadAxes(const Matrix3& cameraAxes) const {
    // Modes other than kFixed, kUpright and kUprightByYaw keep the entity's own render axes.
    Matrix3 axes = renderTransform().m;
    switch (viewMode) {
        case kFixed: axes = cameraAxes; break;
        case kUpright:
            // Faces along the camera's forward axis while keeping the sprite's own y as up; i and
            // j come out unit length, so the entity's own scale is dropped.
            axes.k = math3d::normalized(cameraAxes.k);
            axes.i = math3d::normalized(math3d::cross(axes.j, axes.k));
            axes.j = math3d::cross(axes.k, axes.i);
            break;
        case kUprightByYaw: {
            // Turns the entity's axes about y by the camera's yaw: forward (1, 0, 0) gives a =
            // -π/2, and the yaw then takes local z (0, 0, 1) to (1, 0, 0).
            float a = -std::atan2(cameraAxes.k.x, cameraAxes.k.z);
            Matrix3 yaw{{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}};
            axes = {yaw * axes.i, yaw * axes.j, yaw * axes.k};
            break;
        }
        default: break;
    }
    float c = std::cos(renderRotation_), s = std::sin(renderRotation_);
    // Corners are scaled by the render scales first, then rotated by the render rotation about the
    // quad's z axis.
    Matrix3 rotateScale{Vec3{c, s, 0} * renderScaleX_, Vec3{-s, c, 0} * renderScaleY_, {0, 0, 1}};
    return axes * rotateScale;
}

std::array<Vec3, 4> Sprite::corners(const Matrix3& cameraAxes) const {
    Matrix3 m = quadAxes(cameraAxes);
    Vec3 t = renderTransform().t;
    std::array<Vec3, 4> quad{Vec3{-1 - handleX, 1 - handleY, 0}, Vec3{1 - handleX, 1 - handleY, 0},
                             Vec3{1 - handleX, -1 - handleY, 0}, Vec3{-1 - handleX, -1 - handleY, 0}};
    for (Vec3& corner : quad) corner = m * corner + t;
    return quad;
}

bool Sprite::prepareView(const RenderView& view, RenderQueues& queues) {
    std::array<Vec3, 4> c = corners(view.view.m);
    for (const Plane3& plane : view.frustum.planes) {
        bool allBehind = true;
        // The quad is dropped only when all four corners lie behind one and the same plane.
        for (const Vec3& p : c) allBehind = allBehind && math3d::dot(plane.n, p) + plane.d < 0;
        if (allBehind) return false;
    }
    DriverVertex quad[4];
    static constexpr float kCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = c[size_t(i)];
        quad[i].setCoords(kCoords[i][0], kCoords[i][1]);
    }
    // A quad whose axes and the view differ in handedness shows its back: turned round,
    // like every quad of a mirror view (whose culling is turned round too).
    bool mirrored = math3d::determinant(quadAxes(view.view.m)) * math3d::determinant(view.view.m) < 0;
    gxMesh* mesh = view.display ? world().spriteSlots->write(*view.display, slot_, quad, view.mirror != mirrored) : nullptr;
    if (!mesh) return false;
    // The slot's range in the shared mesh: four vertices from 4·slot, two triangles from 2·slot.
    queues.add({mesh, 4 * slot_, 4, 2 * slot_, 2, &renderBrush});
    return true;
}

}  // namespace tarsk
