// Skinning a 10,000-vertex mesh over 30 bones, four weights per vertex, once per frame:
// the runtime's path (bone matrices from the bones' world transforms, the weighted
// deformation of positions and normals, the world box) against a plain C++ loop doing
// the same arithmetic on the same arrays (the mesh's vertices into driver vertices, colour
// and coordinates copied). Each frame first turns every bone a little.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/engine3d/animation/skin.h"
#include "runtime/engine3d/mesh/mesh.h"
#include "runtime/engine3d/world/world.h"
#include "tarsk_commands.h"

namespace tarsk {
bool tarsk3d_create();
void tarsk3d_destroy();
}  // namespace tarsk

using namespace tarsk;

namespace {

// Bone index 0 is the mesh itself, so there are kBones + 1 skin matrices.
constexpr int kVertices = 10000, kBones = 30;

struct SkinnedScene {
    SkinnedScene() {
        tarsk3d_create();
        mesh = new Mesh(*currentWorld());
        MeshSurface* surface = mesh->geometry().createSurface(Brush());
        std::vector<Vertex>& vertices = surface->editVertices();
        for (int i = 0; i < kVertices; ++i) {
            Vertex v;
            // Vertices form rows of 100 at spacing 0.1, with z cycling through 0 to 6.
            v.position = {float(i % 100) * 0.1f, float(i / 100) * 0.1f, float(i % 7)};
            // The y component of 1 keeps every normal from being zero before normalizing.
            v.normal = math3d::normalized(math3d::Vec3{float(i % 3), 1, float(i % 5)});
            const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (int slot = 0; slot < 4; ++slot) {
                // Bone indices run from 1 to 30, never the mesh's 0, and the weights sum to 1:
                // vertex 25 uses bones 26, 3, 10 and 17.
                v.bones[slot] = uint8_t(1 + (i + slot * 7) % kBones);
                v.weights[slot] = weights[slot];
            }
            vertices.push_back(v);
        }
        surface->verticesEdited(vertices.size(), true);
        // Covers t = 0 to 9996, 3,333 triangles, so vertex 9999 is in none.
        for (int t = 0; t + 2 < kVertices; t += 3) surface->addTriangle(t, t + 1, t + 2);
        // refs and bind are parallel: entry 0 is the mesh with the identity, entry b + 1 is bone
        // b, matching the indices stored in each vertex.
        std::vector<EntityRef> refs{EntityRef(mesh)};
        std::vector<math3d::Transform> bind{math3d::Transform{}};
        for (int b = 0; b < kBones; ++b) {
            Entity* bone = new Pivot(*currentWorld());
            bone->setParent(mesh);
            bone->setLocalPosition({float(b), 0, 0});
            bones.push_back(bone);
            refs.emplace_back(bone);
            // The bind matrix is the inverse of the bone's world transform at creation, so before
            // any turn each bone's skin matrix is the identity.
            bind.push_back(math3d::inverse(bone->worldTransform()));
        }
        mesh->setSkin(std::make_unique<Skin>(std::move(refs), std::move(bind)));
    }
    ~SkinnedScene() { tarsk3d_destroy(); }

    // Every bone gets the same rotation, advanced by 0.01 per call, so each frame's skin matrices
    // differ from the last.
    void turnBones() {
        angle += 0.01f;
        for (Entity* bone : bones) bone->setLocalRotation({std::cos(angle), 0, std::sin(angle), 0});
    }

    Mesh* mesh;
    std::vector<Entity*> bones;
    float angle = 0;
};

void RuntimeSkinning(benchmark::State& state) {
    SkinnedScene scene;
    for (auto _ : state) {
        scene.turnBones();
        scene.mesh->skin()->prepare(*scene.mesh, nullptr, false);
        benchmark::DoNotOptimize(scene.mesh->skin()->skinnedVertices(0).data());
    }
    // Items are vertices, so the rate reads as vertices skinned per second.
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(RuntimeSkinning)->Unit(benchmark::kMicrosecond);

// The same bones, matrices and vertices, deformed by a loop written out by hand.
void PlainLoopSkinning(benchmark::State& state) {
    SkinnedScene scene;
    Skin& skin = *scene.mesh->skin();
    const std::vector<Vertex>& in = scene.mesh->geometry().surfaces()[0]->vertices();
    std::vector<DriverVertex> out(kVertices);
    // Per reference, 12 floats hold the skin matrix as columns i, j, k and translation, then 9
    // hold the normal matrix.
    std::vector<float> m(size_t(kBones + 1) * 21);  // 3×4 skin matrix, 3×3 normal matrix
    for (auto _ : state) {
        scene.turnBones();
        for (int b = 0; b <= kBones; ++b) {
            Entity* e = b == 0 ? static_cast<Entity*>(scene.mesh) : scene.bones[size_t(b - 1)];
            // Skin matrix = current world transform × bind matrix, the same order for the mesh at
            // index 0.
            math3d::Transform t = math3d::compose(e->worldTransform(), skin.bindMatrices()[size_t(b)]);
            // The cofactor matrix is the inverse transpose scaled by the determinant, so it turns
            // normals correctly up to length, which the normalization below restores.
            math3d::Matrix3 n = math3d::cofactor(t.m);
            float* r = &m[size_t(b) * 21];
            const float values[21] = {t.m.i.x, t.m.i.y, t.m.i.z, t.m.j.x, t.m.j.y, t.m.j.z, t.m.k.x,
                                      t.m.k.y, t.m.k.z, t.t.x,   t.t.y,   t.t.z,   n.i.x,   n.i.y,
                                      n.i.z,   n.j.x,   n.j.y,   n.j.z,   n.k.x,   n.k.y,   n.k.z};
            for (int k = 0; k < 21; ++k) r[k] = values[k];
        }
        for (int v = 0; v < kVertices; ++v) {
            const Vertex& x = in[size_t(v)];
            float p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                const float* r = &m[size_t(x.bones[s]) * 21];
                float w = x.weights[s];
                const math3d::Vec3 a = x.position, d = x.normal;
                for (int c = 0; c < 3; ++c) {
                    // r[c], r[3 + c], r[6 + c] are component c of columns i, j and k, and r[9 + c]
                    // is the translation, so p sums w·(M·position + t) over the four slots.
                    p[c] += w * (r[c] * a.x + r[3 + c] * a.y + r[6 + c] * a.z + r[9 + c]);
                    q[c] += w * (r[12 + c] * d.x + r[15 + c] * d.y + r[18 + c] * d.z);
                }
            }
            float s = 1 / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            DriverVertex& o = out[size_t(v)];
            o.position = {p[0], p[1], p[2]};
            o.normal = {q[0] * s, q[1] * s, q[2] * s};
            // Colour and texture coordinates pass through unchanged, as only position and normal
            // are deformed.
            o.color = x.color;
            std::memcpy(o.coords, x.coords, sizeof o.coords);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(PlainLoopSkinning)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
