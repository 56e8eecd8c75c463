// Skinning: the bone matrices of a skin and the weighted deformation of its vertices.
#include "runtime/engine3d/animation/skin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/graphics/display/gx_display.h"

namespace tarsk {

using math3d::Matrix3;
using math3d::Transform;

namespace {

// Whether the render walk reached e this frame: it and all its ancestors are shown.
bool drawnPart(const Entity* e) {
    // Any hidden entity on the way up to the root means the render walk never reached e.
    for (; e; e = e->parent())
        if (!e->visible()) return false;
    return true;
}

}  // namespace

void skinVertices(const Vertex* in, size_t count, const SkinMatrix* matrices, size_t entries, DriverVertex* out) {
    for (size_t v = 0; v < count; ++v) {
        const Vertex& from = in[v];
        const math3d::Vec3 a = from.position, d = from.normal;
        float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
        auto add = [&](size_t b, float w) {
            const Transform& m = matrices[b].skin;
            const Matrix3& n = matrices[b].normal;
            // Applies the bone's 3×3 columns i, j, k plus the translation t to the position; the
            // normal uses the cofactor matrix with no translation.
            px += w * (m.m.i.x * a.x + m.m.j.x * a.y + m.m.k.x * a.z + m.t.x);
            py += w * (m.m.i.y * a.x + m.m.j.y * a.y + m.m.k.y * a.z + m.t.y);
            pz += w * (m.m.i.z * a.x + m.m.j.z * a.y + m.m.k.z * a.z + m.t.z);
            nx += w * (n.i.x * d.x + n.j.x * d.y + n.k.x * d.z);
            ny += w * (n.i.y * d.x + n.j.y * d.y + n.k.y * d.z);
            nz += w * (n.i.z * d.x + n.j.z * d.y + n.k.z * d.z);
        };
        DriverVertex& to = out[v];
        // With fewer than two bones the vertex follows bones[0] (entry 0 when it is kNoBone) with
        // weight 1, ignoring the stored weight, and its normal is not normalized.
        if (from.bones[0] == kNoBone || from.bones[1] == kNoBone) {
            add(from.bones[0] < entries ? from.bones[0] : 0, 1);
        } else {
            // Stops at the first empty slot and uses the weights as stored, without rescaling them
            // to sum to 1.
            for (int slot = 0; slot < 4 && from.bones[slot] != kNoBone; ++slot)
                add(from.bones[slot] < entries ? from.bones[slot] : 0, from.weights[slot]);
            float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // A zero-length normal is left as zero rather than divided by 0.
            float s = length > 0 ? 1 / length : 1;
            nx *= s, ny *= s, nz *= s;
        }
        to.position.x = px, to.position.y = py, to.position.z = pz;
        to.normal.x = nx, to.normal.y = ny, to.normal.z = nz;
        to.color = from.color;
        std::memcpy(to.coords, from.coords, sizeof to.coords);
    }
}

Skin::Skin(std::vector<EntityRef> bones, std::vector<Transform> bindMatrices)
    : bones_(std::move(bones)), bind_(std::move(bindMatrices)) {}

Skin::Skin(const Skin& source) : bones_(source.bones_), bind_(source.bind_) {}

Skin::~Skin() { dropDriverMeshes(); }

void Skin::dropDriverMeshes() {
    // Only driver meshes still alive behind their weak_ptrs are dropped, each through its own
    // display.
    for (SkinnedSurface& s : surfaces_)
        if (std::shared_ptr<gxMesh> mesh = s.mesh.lock()) mesh->display().dropDriverMesh(mesh.get());
}

bool Skin::updateMatrices(Mesh& mesh, bool render) {
    std::vector<SkinMatrix> next(bones_.size());
    for (size_t i = 0; i < bones_.size(); ++i) {
        // Entry 0 is always the mesh itself, so next[0] is set before any freed bone copies it.
        Entity* bone = i == 0 ? &mesh : bones_[i].get();
        if (!bone) {
            next[i] = next[0];
            continue;
        }
        ObjectEntity* object = bone->asObject();
        const Transform& placement =
            render && object && drawnPart(bone) ? object->renderTransform() : bone->worldTransform();
        next[i].skin = math3d::compose(placement, bind_[i]);
        // The cofactor of the 3×3 part carries normals correctly through non-uniform scale.
        next[i].normal = math3d::cofactor(next[i].skin.m);
    }
    // Compares bytes. stale_ is only set here, so a change survives until skinSurfaces clears it,
    // even when later updates match.
    bool changed = next.size() != matrices_.size() ||
                   std::memcmp(next.data(), matrices_.data(), next.size() * sizeof(SkinMatrix)) != 0;
    matrices_ = std::move(next);
    if (changed) stale_ = true;
    return changed;
}

void Skin::prepare(Mesh& mesh, gxDisplay* display, bool render) {
    updateMatrices(mesh, render);
    const std::vector<MeshSurface*>& surfaces = mesh.geometry().surfaces();
    // The change and edit counts are summed into one stamp; an increase in either forces a new
    // skinning.
    uint64_t geometryAt = mesh.geometry().geometryChanges() + mesh.geometry().vertexEdits();
    if (stale_ || skinnedAt_ != geometryAt || surfaces_.size() != surfaces.size())
        skinSurfaces(surfaces, geometryAt);
    if (!display) return;
    // Skinned without a display (for a pick), or the driver mesh lost: uploaded now.
    for (size_t i = 0; i < surfaces.size(); ++i) {
        std::shared_ptr<gxMesh> driver = surfaces_[i].mesh.lock();
        // A surface is skipped only when its driver mesh exists, is not lost and already holds the
        // current vertices.
        if (surfaces_[i].uploaded && driver && !driver->lost()) continue;
        upload(*surfaces[i], surfaces_[i], *display);
    }
}

void Skin::skinSurfaces(const std::vector<MeshSurface*>& surfaces, uint64_t geometryAt) {
    // A changed surface count drops every driver mesh and rebuilds the records, so indices stay
    // matched with the mesh's surfaces.
    if (surfaces_.size() != surfaces.size()) {
        dropDriverMeshes();
        surfaces_.clear();
        surfaces_.resize(surfaces.size());
    }
    box_ = Box3();
    float* low = &box_.min.x;
    float* high = &box_.max.x;
    for (size_t i = 0; i < surfaces.size(); ++i) {
        const std::vector<Vertex>& in = surfaces[i]->vertices();
        std::vector<DriverVertex>& out = surfaces_[i].vertices;
        out.resize(in.size());
        skinVertices(in.data(), in.size(), matrices_.data(), matrices_.size(), out.data());
        for (const DriverVertex& v : out) {
            const float p[3] = {v.position.x, v.position.y, v.position.z};
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = p[axis] < low[axis] ? p[axis] : low[axis];
                high[axis] = p[axis] > high[axis] ? p[axis] : high[axis];
            }
        }
        // Each skinned surface must be uploaded again before its driver mesh is used.
        surfaces_[i].uploaded = false;
    }
    skinnedAt_ = geometryAt;
    stale_ = false;
    ++skinnings_;
}

void Skin::upload(MeshSurface& from, SkinnedSurface& to, gxDisplay& display) {
    std::shared_ptr<gxMesh> mesh = to.mesh.lock();
    int32_t vertices = from.vertexCount(), triangles = from.triangleCount();
    // The old driver mesh is reused unless it is missing, lost or too small. A new one gets room
    // for at least one vertex and one triangle.
    if (!mesh || mesh->lost() || mesh->vertexCapacity() < vertices || mesh->triangleCapacity() < triangles) {
        if (mesh) display.dropDriverMesh(mesh.get());
        mesh = display.makeDriverMesh(std::max(vertices, 1), std::max(triangles, 1));
        to.mesh = mesh;
        // With no driver mesh, uploaded stays false, so the next prepare with a display tries
        // again.
        if (!mesh) return;
    }
    mesh->writeVertices(0, to.vertices.data(), vertices);
    // A triangle naming a missing vertex goes as a degenerate one on vertex 0.
    std::vector<uint16_t> indices(size_t(triangles) * 3);
    for (int32_t t = 0; t < triangles; ++t) {
        const Triangle& triangle = from.triangles()[size_t(t)];
        bool named = from.namesVertices(triangle);
        for (int k = 0; k < 3; ++k) indices[size_t(t) * 3 + size_t(k)] = named ? triangle.v[k] : 0;
    }
    mesh->writeTriangles(0, indices.data(), triangles);
    to.uploaded = true;
}

gxMesh* Skin::driverMesh(size_t surface) const {
    if (surface >= surfaces_.size()) return nullptr;
    std::shared_ptr<gxMesh> mesh = surfaces_[surface].mesh.lock();
    // nullptr when the surface index is out of range or the driver mesh has been freed.
    return mesh ? mesh.get() : nullptr;
}

}  // namespace tarsk
