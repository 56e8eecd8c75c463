// The model data's node tree, the coordinate mapping of a load and bone weights.
#include "runtime/engine3d/loaders/model_file.h"

#include <algorithm>
#include <cmath>

namespace tarsk {

using math3d::Transform;
using math3d::Vec3;

// Appends a default node, so every earlier index stays valid.
int32_t ModelFile::addNode(int32_t parent, std::string name) {
    nodes.emplace_back();
    nodes.back().name = std::move(name);
    int32_t index = int32_t(nodes.size() - 1);
    if (parent >= 0) attach(index, parent);
    return index;
}

void ModelFile::attach(int32_t node, int32_t parent) {
    // A node that already has a parent is first removed from that parent's children. This relies
    // on a parented node always being listed among its parent's children.
    if (int32_t old = nodes[size_t(node)].parent; old >= 0) {
        std::vector<int32_t>& siblings = nodes[size_t(old)].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    }
    nodes[size_t(node)].parent = parent;
    // The node is appended last, so children keep attach order. A parent of -1 only detaches the
    // node.
    if (parent >= 0) nodes[size_t(parent)].children.push_back(node);
}

LoaderMapping::LoaderMapping(const Transform& matrix) : matrix(matrix) {
    const float given[12] = {matrix.m.i.x, matrix.m.i.y, matrix.m.i.z, matrix.m.j.x, matrix.m.j.y, matrix.m.j.z,
                             matrix.m.k.x, matrix.m.k.y, matrix.m.k.z, matrix.t.x,   matrix.t.y,   matrix.t.z};
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Compares all nine basis and three translation components with the identity. Any difference
    // over 0.000001 puts the mapping in use.
    for (int i = 0; i < 12; ++i)
        if (std::fabs(given[i] - identity[i]) > 0.000001f) inUse = true;
    // A negative determinant means the mapping flips handedness. Readers respond by swapping
    // triangle winding and negating rotation angles.
    mirrored = inUse && math3d::determinant(matrix.m) < 0;
}

Vec3 LoaderMapping::point(Vec3 p) const { return math3d::applyPoint(matrix, p); }
Vec3 LoaderMapping::direction(Vec3 d) const { return matrix.m * d; }

Transform LoaderMapping::conjugate(const Transform& t) const {
    if (!inUse) return t;
    // Makes a transform read in file coordinates act on mapped points: conjugate(t) applied to
    // point(p) equals point(t applied to p).
    return math3d::compose(math3d::compose(matrix, t), math3d::inverse(matrix));
}

void addBoneWeight(Vertex& vertex, float weight, uint8_t bone) {
    int slot = 0;
    while (slot < 4 && vertex.bones[slot] != kNoBone && !(vertex.weights[slot] < weight)) ++slot;
    if (slot == 4) return;
    // Later pairs shift down one, and the fourth falls off. When all four are full and none is
    // smaller, slot is 4 and the new pair is dropped.
    for (int i = 3; i > slot; --i) {
        vertex.bones[i] = vertex.bones[i - 1];
        vertex.weights[i] = vertex.weights[i - 1];
    }
    vertex.bones[slot] = bone;
    vertex.weights[slot] = weight;
}

void normalizeBoneWeights(Vertex& vertex) {
    if (vertex.bones[0] == kNoBone) return;
    float sum = 0;
    for (int i = 0; i < 4 && vertex.bones[i] != kNoBone; ++i) sum += vertex.weights[i];
    // Applies the reciprocal of the sum of the used weights. For example, 0.6 and 0.2 become 0.75
    // and 0.25.
    float scale = 1 / sum;
    for (float& w : vertex.weights) w *= scale;
}

}  // namespace tarsk
