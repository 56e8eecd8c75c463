// Sprite: a quad made per view, facing the camera by its view mode, with a handle
// (offset of the centre in half-widths), a rotation about its own z axis and a scale
// (half-width, half-height). Its vertices are written in world space into its slot of
// the world's shared sprite mesh.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

class Sprite final : public Model {
public:
    enum ViewMode : int32_t { kFixed = 1, kFree = 2, kUpright = 3, kUprightByYaw = 4 };

    // Full bright (fx 1), in world space; takes a slot.
    explicit Sprite(World& world);
    ~Sprite() override;
    // Handle, rotation, scale and view mode, with a slot of its own.
    Entity* clone() const override;
    Sprite* asSprite() override { return this; }

    // Also captures rotation and scale.
    void capture() override;
    // Also tweens rotation and scale.
    bool beginRender(float tween) override;
    bool prepareView(const RenderView& view, RenderQueues& queues) override;

    // The quad's linear part for a view whose camera axes are cameraAxes (render values).
    math3d::Matrix3 quadAxes(const math3d::Matrix3& cameraAxes) const;
    // The four corners in world space, in the order upper-left, upper-right, lower-right,
    // lower-left of the quad.
    std::array<math3d::Vec3, 4> corners(const math3d::Matrix3& cameraAxes) const;

    float rotation = 0;  // radians
    float scaleX = 1, scaleY = 1;
    float handleX = 0, handleY = 0;
    int32_t viewMode = kFixed;

private:
    Sprite(const Sprite& source, World& world);

    int32_t slot_;
    float capturedSpriteRotation_ = 0, capturedScaleX_ = 1, capturedScaleY_ = 1;
    float renderRotation_ = 0, renderScaleX_ = 1, renderScaleY_ = 1;
};

}  // namespace tarsk
