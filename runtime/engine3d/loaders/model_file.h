// What a model reader delivers: the file's nodes, geometry, materials, textures and
// animation keys as plain data, before any entity, brush or texture exists. The readers
// fill it from untrusted bytes; building the entities from it is model_build's work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/engine3d/animation/animation_keys.h"
#include "runtime/engine3d/mesh/surface.h"
#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

// Load flags: skip animation data, or skip geometry and materials.
inline constexpr int32_t kLoadStatic = 1, kLoadAnimationOnly = 2;

// A texture to load through the texture path and cache, with optional settings (.t3d).
struct ModelTexture {
    std::string file;
    int32_t flags = 0;
    bool styled = false;  // the settings below apply
    int32_t blend = 2, coordinateSet = 0;
    float offset[2] = {0, 0}, scale[2] = {1, 1}, rotation = 0;  // radians
};

// A brush to make. Slots name entries of ModelFile::textures (-1 empty).
struct ModelMaterial {
    float red = 1, green = 1, blue = 1, alpha = 1, shininess = 0;
    int32_t blend = 0, fx = 0;
    int32_t textures[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Three builder vertex indices and a material (-1: the default brush).
struct ModelTriangle {
    uint32_t v[3];
    int32_t material;
};

// One build state: its vertices and brush-tagged triangles, ended into the node's Mesh.
struct ModelGeometry {
    std::vector<Vertex> vertices;
    std::vector<ModelTriangle> triangles;
    // Smooth normals are computed for the Mesh after this geometry is added.
    bool updateNormals = true;
};

// A bone of a .x skin: the frame it follows (by name, resolved to a node once the file is
// read; -1 when no frame has it) and the matrix from the mesh's space into the bone's at
// bind time.
struct ModelSkinBone {
    std::string name;
    int32_t node = -1;
    math3d::Transform offset;
};

struct ModelNode {
    std::string name;
    int32_t parent = -1;
    std::vector<int32_t> children;  // in the order they were attached
    bool pivot = false;             // a .t3d bone: a Pivot, not a Mesh
    // The local transform, or (when parts is set) the local position, scale and rotation.
    math3d::Transform local;
    bool parts = false;
    math3d::Decomposition localParts;
    std::vector<ModelGeometry> geometry;  // ended into the Mesh in order
    int32_t paint = -1;                   // material painted on the whole entity
    AnimationKeys keys;
    // An animation controller of this many frames is made for the node (-1: none);
    // over bones (the node itself, then these nodes) when any are listed.
    int32_t controllerFrames = -1;
    std::vector<int32_t> bones;
    // A .x skin: the bones that vertex bone indices 1, 2 ... name (0 is the node itself).
    std::vector<ModelSkinBone> skin;
};

struct ModelFile {
    std::vector<ModelNode> nodes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelTexture> textures;
    int32_t root = -1;  // the node returned; only its subtree is built

    // A new node with identity transform, attached to parent (-1: none); its index.
    int32_t addNode(int32_t parent, std::string name = {});
    // Detaches node and appends it to parent's children.
    void attach(int32_t node, int32_t parent);
};

// How a reader maps the file's coordinates: the loader matrix and what it implies.
struct LoaderMapping {
    math3d::Transform matrix;
    bool inUse = false;    // differs from the identity by more than 0.000001
    bool mirrored = false;  // in use, with a negative determinant

    explicit LoaderMapping(const math3d::Transform& matrix = {});
    math3d::Vec3 point(math3d::Vec3 p) const;
    math3d::Vec3 direction(math3d::Vec3 d) const;
    // L ∘ t ∘ L⁻¹ when in use, else t.
    math3d::Transform conjugate(const math3d::Transform& t) const;
};

// The vertex a reader starts from: normal 0, opaque white, coordinates 0, no bones.
inline Vertex readerVertex(math3d::Vec3 position) {
    Vertex v;
    v.position = position;
    return v;
}

// Keeps the four largest (bone, weight) pairs in decreasing weight; ties go after.
void addBoneWeight(Vertex& vertex, float weight, uint8_t bone);
// Scales the weights of a vertex with bones to sum 1.
void normalizeBoneWeights(Vertex& vertex);

// The readers: true with model filled, false for a file they cannot read.
bool readXModel(const uint8_t* data, size_t size, const LoaderMapping& mapping, int32_t flags, ModelFile& model);
bool read3dsModel(const uint8_t* data, size_t size, const LoaderMapping& mapping, int32_t flags, ModelFile& model);
bool readT3dModel(const uint8_t* data, size_t size, ModelFile& model);

// Limits no sound file reaches: nesting of objects, chunks and nodes.
inline constexpr int32_t kDeepestNesting = 64;

}  // namespace tarsk
