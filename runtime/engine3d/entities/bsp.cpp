/*
 * Implements the BSP model's collision, brushes and per-view drawing. collide passes sweeps to the
 * collision tree of the model's mesh geometry. setAmbient and setLightmaps each rebuild one
 * full-bright brush per face group through refreshBrushes. prepareView asks visibleFaces for the
 * reachable faces: that function walks the node tree with an explicit stack, culling by frustum
 * and by cluster visibility. prepareView then merges each group's triangle ranges into as few
 * draws as it can.
 */
#include "runtime/engine3d/entities/bsp.h"

#include <algorithm>

#include "runtime/engine3d/pick/collision_tree.h"
#include "runtime/engine3d/render/gx_scene3d.h"
#include "runtime/engine3d/render/render_queue.h"
#include "runtime/engine3d/texture/texture.h"

namespace tarsk {

using math3d::Transform;
using math3d::Vec3;

BSP::BSP(World& world) : Model(world) {}

BSP::~BSP() {
    // The texture and lightmap lists keep a nullptr for each image that failed to load, so both
    // loops skip null entries.
    for (TextureRep* texture : textures_)
        if (texture) texture->release();
    for (TextureRep* lightmap : lightmaps_)
        if (lightmap) lightmap->release();
}

bool BSP::collide(const SweptSphere& line, const Transform& placement, CollisionRecord& record) {
    return sweepCollisionTree(geometry_.collisionTree(), placement, line, record);
}

void BSP::setAmbient(float red, float green, float blue) {
    ambient_ = {red, green, blue};
    refreshBrushes();
}

void BSP::setLightmaps(bool on) {
    lightmapsOn_ = on;
    refreshBrushes();
}

// Full bright: with lightmaps the texture is multiplied by the face's lightmap; without,
// it is coloured by the ambient colour.
void BSP::refreshBrushes() {
    // The brushes are rebuilt from scratch with one per group key, so a changed ambient colour or
    // lightmap setting reaches every group.
    groupBrushes_.assign(groupKeys_.size(), Brush());
    for (size_t g = 0; g < groupKeys_.size(); ++g) {
        Brush& brush = groupBrushes_[g];
        brush.setFX(kFxFullBright);
        auto [texture, lightmap] = groupKeys_[g];
        int32_t slot = 0;
        // When a texture is present it takes slot 0 and the lightmap goes to slot 1; without a
        // texture the lightmap takes slot 0.
        if (texture >= 0 && textures_[size_t(texture)]) brush.setTexture(slot++, textures_[size_t(texture)], 0);
        if (lightmapsOn_ && lightmap >= 0 && lightmaps_[size_t(lightmap)]) {
            brush.setTexture(slot, lightmaps_[size_t(lightmap)], 0);
        } else {
            // The ambient colour is stored in the range 0 to 1 and scaled here: 0.5 becomes 127.5.
            brush.setColor(ambient_.x * 255, ambient_.y * 255, ambient_.z * 255);
        }
    }
}

namespace {

// Local space to map axes.
Transform toMapAxes() {
    Transform t;
    // Its axes are the local unit axes turned into map axes, so the transform carries local
    // geometry into map space.
    t.m = {BSP::toMap({1, 0, 0}), BSP::toMap({0, 1, 0}), BSP::toMap({0, 0, 1})};
    return t;
}

std::array<Vec3, 8> boxCorners(Vec3 min, Vec3 max) {
    std::array<Vec3, 8> corners;
    // Bit 0 of i picks max.x, bit 1 max.y and bit 2 max.z: i = 5 gives (max.x, min.y, max.z).
    for (int i = 0; i < 8; ++i) corners[size_t(i)] = {i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z};
    return corners;
}

}  // namespace

int32_t BSP::clusterAt(Vec3 local) const {
    if (nodes_.empty()) return -1;
    Vec3 eye = toMap(local);
    int32_t index = 0;
    // The walk ends at a negative child, which names leaf -(index + 1): index -3 is leaf 2. A
    // point on or in front of a plane goes to child 0.
    while (index >= 0) {
        const Node& node = nodes_[size_t(index)];
        index = node.children[math3d::dot(node.normal, eye) - node.distance < 0 ? 1 : 0];
    }
    return leaves_[size_t(-(index + 1))].cluster;
}

const std::vector<int32_t>& BSP::visibleFaces(const Frustum& localFrustum, bool culling) {
    visible_.clear();
    if (!culling || nodes_.empty()) {
        for (int32_t f = 0; f < faceCount(); ++f) visible_.push_back(f);
        return visible_;
    }
    Frustum frustum = transformFrustum(localFrustum, toMapAxes());
    Vec3 eye = frustum.points[8];
    int32_t eyeCluster = clusterAt(localFrustum.points[8]);
    // Each face is stamped with the frame_ in which it was last added, so incrementing frame_
    // clears every mark without touching the array.
    if (faceSeen_.size() != faces_.size()) faceSeen_.assign(faces_.size(), 0);
    ++frame_;
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
        int32_t index = stack.back();
        stack.pop_back();
        if (index >= 0) {
            const Node& node = nodes_[size_t(index)];
            if (cornersOutside(frustum, boxCorners(node.min, node.max))) continue;
            bool behind = math3d::dot(node.normal, eye) - node.distance < 0;
            stack.push_back(node.children[behind ? 0 : 1]);  // the far side later
            stack.push_back(node.children[behind ? 1 : 0]);
            continue;
        }
        const Leaf& leaf = leaves_[size_t(-(index + 1))];
        if (leaf.cluster < 0) continue;
        if (eyeCluster >= 0 && !visibility_.empty()) {  // a map without visibility sees everything
            // The leaf's cluster selects the row, and the eye cluster selects the byte and bit:
            // with eye cluster 10, clusterBytes_ 4 and leaf cluster 3, byte 13 and bit 2 are read.
            size_t byte = size_t(leaf.cluster) * size_t(clusterBytes_) + size_t(eyeCluster / 8);
            if (byte >= visibility_.size() || !(visibility_[byte] & (1 << (eyeCluster % 8)))) continue;
        }
        if (cornersOutside(frustum, boxCorners(leaf.min, leaf.max))) continue;
        for (int32_t i = 0; i < leaf.faceCount; ++i) {
            size_t at = size_t(leaf.firstFace + i);
            // The loop stops at the end of leafFaces_, and faces already stamped this frame are
            // skipped, so each face is listed once.
            if (at >= leafFaces_.size()) break;
            int32_t face = leafFaces_[at];
            if (face < 0 || face >= faceCount() || faceSeen_[size_t(face)] == frame_) continue;
            faceSeen_[size_t(face)] = frame_;
            visible_.push_back(face);
        }
    }
    return visible_;
}

bool BSP::prepareView(const RenderView& view, RenderQueues& queues) {
    if (!view.display) return false;
    // The view frustum is moved into the model's local space before culling.
    Frustum local = transformFrustum(view.frustum, math3d::inverse(renderTransform()));
    const std::vector<int32_t>& faces = visibleFaces(local, visibilityCulling);
    const std::vector<MeshSurface*>& surfaces = geometry_.surfaces();
    std::vector<std::vector<std::pair<int32_t, int32_t>>> perGroup(surfaces.size());
    for (int32_t f : faces) {
        const FaceRange& range = faces_[size_t(f)];
        // A face with no group or no triangles, such as a face with too many vertices, is not
        // drawn.
        if (range.group >= 0 && range.triangleCount > 0)
            perGroup[size_t(range.group)].push_back({range.firstTriangle, range.triangleCount});
    }
    bool queued = false;
    for (size_t g = 0; g < surfaces.size(); ++g) {
        auto& ranges = perGroup[g];
        if (ranges.empty()) continue;
        gxMesh* driver = surfaces[g]->driverMesh(*view.display);
        if (!driver) continue;
        std::sort(ranges.begin(), ranges.end());
        // Neighbouring ranges go as one draw.
        size_t out = 0;
        // After sorting, a range that starts exactly where the merged range ends joins it: (0,4),
        // (4,2), (9,1) become (0,6), (9,1).
        for (size_t i = 1; i < ranges.size(); ++i) {
            if (ranges[out].first + ranges[out].second == ranges[i].first) ranges[out].second += ranges[i].second;
            else ranges[++out] = ranges[i];
        }
        ranges.resize(out + 1);
        for (auto [first, count] : ranges)
            queues.add({driver, 0, surfaces[g]->uploadedVertices(), first, count, &groupBrushes_[g]});
        queued = true;
    }
    return queued;
}

}  // namespace tarsk
