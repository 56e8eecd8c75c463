/*
 * Poses a shared MD2 model separately for each entity and feeds that pose to rendering and
 * collision. play and animate advance the playback. pose() turns the playback into a PoseKey and
 * reblends pose_ only when that key differs from posed_. prepareView and collide compare their own
 * keys, uploaded_ and treeKey_, against posed_, so the mesh is rewritten and the tree rebuilt only
 * after the pose changed. A transition snapshots the shown pose and bumps bufferFills_, which
 * yields a new key even when the target and progress repeat.
 */
#include "runtime/engine3d/entities/md2.h"

#include "runtime/engine3d/pick/collision_tree.h"
#include "runtime/engine3d/render/render_queue.h"
#include "runtime/graphics/display/gx_display.h"

namespace tarsk {

using math3d::Vec3;

MD2::MD2(World& world, std::shared_ptr<const MD2Data> data) : Model(world), data_(std::move(data)) {
    // One vertex per model vertex; texture coordinates are written once here, since blending
    // touches only position and normal.
    pose_.resize(size_t(data_->vertexCount()));
    for (size_t i = 0; i < pose_.size(); ++i) pose_[i].setCoords(data_->coords[i][0], data_->coords[i][1]);
}

// The driver mesh, uploaded_ and the collision tree are not copied, so a clone makes and writes
// its own mesh on first view.
MD2::MD2(const MD2& source, World& world)
    : Model(source, world),
      data_(source.data_),
      playback_(source.playback_),
      transitionPositions_(source.transitionPositions_),
      transitionNormals_(source.transitionNormals_),
      pose_(source.pose_),
      bufferFills_(source.bufferFills_),
      posed_(source.posed_) {}

MD2::~MD2() {
    // The weak pointer lets the entity ask the display to drop the mesh only while it still
    // exists.
    if (std::shared_ptr<gxMesh> mesh = mesh_.lock()) mesh->display().dropDriverMesh(mesh.get());
}

Entity* MD2::clone() const { return new MD2(*this, world()); }

void MD2::animate(float elapsed) { advanceMD2(playback_, data_->frameCount(), elapsed); }

void MD2::play(int32_t mode, float speed, int32_t first, int32_t last, float transition) {
    // Taken before playMD2 changes the playback, so the snapshot holds the pose under the old
    // animation.
    if (transition > 0) {
        const std::vector<DriverVertex>& shown = pose();
        transitionPositions_.resize(shown.size());
        transitionNormals_.resize(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            transitionPositions_[i] = shown[i].position;
            transitionNormals_[i] = shown[i].normal;
        }
        // Counting fills keeps a restarted transition to the same target at the same progress from
        // matching posed_.
        ++bufferFills_;
    }
    playMD2(playback_, data_->frameCount(), mode, speed, first, last, transition);
}

MD2::PoseKey MD2::poseKey() const {
    // During a transition only target, progress and fill count matter; frameB -1 keeps this key
    // from equalling a plain frame key.
    if (playback_.transitioning())
        return {playback_.transitionTarget(data_->frameCount()), -1, 0, playback_.progress, true, bufferFills_};
    return {playback_.frameA, playback_.frameB, playback_.fraction, 0, false, 0};
}

const std::vector<DriverVertex>& MD2::pose() {
    PoseKey key = poseKey();
    // An unchanged key means pose_ is already right, so repeated calls cost one comparison.
    if (key == posed_) return pose_;
    if (key.transition) blendTransition(key.frameA, key.progress);
    else blendFrames(key.frameA, key.frameB, key.fraction);
    posed_ = key;
    return pose_;
}

// Positions decode as byte × scale + translation; normals come from the table. Neither
// is renormalized after blending.
void MD2::blendFrames(int32_t a, int32_t b, float f) {
    const MD2Data& d = *data_;
    const MD2Data::Frame& fa = d.frames[size_t(a)];
    const MD2Data::Frame& fb = d.frames[size_t(b)];
    const MD2Data::Packed* va = d.frameVertices(a);
    const MD2Data::Packed* vb = d.frameVertices(b);
    for (size_t i = 0; i < pose_.size(); ++i) {
        // sources maps each pose vertex to its packed vertex in the frame.
        const MD2Data::Packed& pa = va[d.sources[i]];
        const MD2Data::Packed& pb = vb[d.sources[i]];
        Vec3 p{pa.x * fa.scale.x + fa.translation.x, pa.y * fa.scale.y + fa.translation.y,
               pa.z * fa.scale.z + fa.translation.z};
        Vec3 q{pb.x * fb.scale.x + fb.translation.x, pb.y * fb.scale.y + fb.translation.y,
               pb.z * fb.scale.z + fb.translation.z};
        const Vec3& n = md2Normal(pa.normal);
        const Vec3& m = md2Normal(pb.normal);
        DriverVertex& v = pose_[i];
        // Linear blend: f 0 gives frame a and 1 gives frame b; positions 2 and 6 at f 0.25 give 3.
        v.position = {p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f};
        v.normal = {n.x + (m.x - n.x) * f, n.y + (m.y - n.y) * f, n.z + (m.z - n.z) * f};
    }
}

void MD2::blendTransition(int32_t target, float progress) {
    // Blending a frame with itself at 0 decodes the target into pose_. Progress 0.25 then puts
    // each vertex a quarter of the way from the snapshot to the target.
    blendFrames(target, target, 0);
    for (size_t i = 0; i < pose_.size(); ++i) {
        DriverVertex& v = pose_[i];
        v.position = transitionPositions_[i] + (v.position - transitionPositions_[i]) * progress;
        v.normal = transitionNormals_[i] + (v.normal - transitionNormals_[i]) * progress;
    }
}

bool MD2::collide(const SweptSphere& line, const math3d::Transform& placement, CollisionRecord& record) {
    const std::vector<DriverVertex>& shown = pose();
    // Built from the pose as shown, and rebuilt only when posed_ has moved on since the last
    // build.
    if (!tree_ || !(treeKey_ == posed_)) {
        std::vector<Vec3> vertices(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) vertices[i] = shown[i].position;
        std::vector<TreeTriangle> triangles(size_t(data_->triangleCount()));
        for (size_t t = 0; t < triangles.size(); ++t) {
            const uint16_t* corner = &data_->triangles[t * 3];
            // Each triangle takes its corners from the model's index list and carries its own
            // index t.
            triangles[t] = {nullptr, {corner[0], corner[1], corner[2]}, int32_t(t)};
        }
        tree_ = std::make_unique<CollisionTree>(std::move(vertices), std::move(triangles));
        treeKey_ = posed_;
    }
    return sweepCollisionTree(*tree_, placement, line, record);
}

bool MD2::prepareView(const RenderView& view, RenderQueues& queues) {
    const MD2Data& d = *data_;
    // Returns false with nothing queued when there is no display or no triangle.
    if (!view.display || d.triangleCount() == 0) return false;
    const math3d::Transform& t = renderTransform();
    Vec3 centre = (d.boxMin + d.boxMax) * 0.5f, half = (d.boxMax - d.boxMin) * 0.5f;
    // Culls by the model box in render space: the centre is placed as a point and the half extents
    // scale the transform's axes.
    if (boxOutside(view.frustum, math3d::applyPoint(t, centre), {t.m.i * half.x, t.m.j * half.y, t.m.k * half.z}))
        return false;
    std::shared_ptr<gxMesh> mesh = mesh_.lock();
    bool fresh = !mesh;
    if (fresh) {
        mesh = view.display->makeDriverMesh(d.vertexCount(), d.triangleCount());
        // A failed mesh leaves mesh_ empty, so the next view tries again.
        if (!mesh) return false;
        mesh_ = mesh;
    }
    const std::vector<DriverVertex>& shown = pose();
    // Triangle indices never change, so they are written only into a new mesh.
    if (fresh) mesh->writeTriangles(0, d.triangles.data(), d.triangleCount());
    // Vertices are rewritten for a new mesh or when the pose changed since the last upload.
    if (fresh || !(uploaded_ == posed_)) {
        mesh->writeVertices(0, shown.data(), d.vertexCount());
        uploaded_ = posed_;
    }
    queues.add({mesh.get(), 0, d.vertexCount(), 0, d.triangleCount(), &renderBrush});
    return true;
}

}  // namespace tarsk
