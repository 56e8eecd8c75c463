// MD2: a model of vertex frames (md2_reader.h) played by its own playback
// (md2_animation.h). The model data is shared with every copy; each entity keeps its own
// pose (the vertices as shown), the transition buffer and a driver mesh that is written
// only when the pose changed, so copies in different frames draw apart. Picks and
// collisions meet the pose as shown.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/engine3d/animation/md2_animation.h"
#include "runtime/engine3d/entities/driver_vertex.h"
#include "runtime/engine3d/loaders/md2_reader.h"
#include "runtime/engine3d/world/object_entity.h"

namespace tarsk {

class CollisionTree;

class MD2 final : public Model {
public:
    MD2(World& world, std::shared_ptr<const MD2Data> data);
    ~MD2() override;
    // Shares the model data; keeps the playback and transition of the source.
    Entity* clone() const override;
    MD2* asMD2() override { return this; }
    void animate(float elapsed) override;
    bool collide(const SweptSphere& line, const math3d::Transform& placement, CollisionRecord& record) override;
    bool prepareView(const RenderView& view, RenderQueues& queues) override;

    // AnimateMD2.
    void play(int32_t mode, float speed, int32_t first, int32_t last, float transition);
    const MD2Playback& playback() const { return playback_; }
    const MD2Data& data() const { return *data_; }
    // The model's vertices as shown now: frame a blended into frame b by the fraction, or
    // during a transition the buffer blended towards the target frame by the progress.
    const std::vector<DriverVertex>& pose();

private:
    MD2(const MD2& source, World& world);
    // What the pose depends on besides the model data and the transition buffer.
    struct PoseKey {
        int32_t frameA = -1, frameB = -1;
        float fraction = 0, progress = 0;
        bool transition = false;
        uint32_t buffer = 0;  // the transition buffer's fill count
        bool operator==(const PoseKey&) const = default;
    };
    PoseKey poseKey() const;
    void blendFrames(int32_t a, int32_t b, float fraction);
    void blendTransition(int32_t target, float progress);

    std::shared_ptr<const MD2Data> data_;
    MD2Playback playback_;
    std::vector<math3d::Vec3> transitionPositions_, transitionNormals_;  // made on first use
    std::vector<DriverVertex> pose_;
    uint32_t bufferFills_ = 0;
    PoseKey posed_;     // what pose_ holds
    PoseKey uploaded_;  // what the driver mesh holds
    std::weak_ptr<gxMesh> mesh_;
    std::unique_ptr<CollisionTree> tree_;
    PoseKey treeKey_;
};

}  // namespace tarsk
