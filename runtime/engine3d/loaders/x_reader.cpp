// Reading .x models from their data objects: frames with their matrices, meshes with
// materials, texture coordinates, vertex colours, normals and skin weights, and
// animation sets.
#include <cmath>
#include <map>

#include "runtime/engine3d/loaders/model_file.h"
#include "runtime/engine3d/loaders/x_file.h"

namespace tarsk {

using math3d::Quat;
using math3d::Transform;
using math3d::Vec3;

namespace {

constexpr size_t kLongestFrameName = 79;  // longer names cannot be read

// Sequential reading of an object's numbers; reads past the end fail.
struct Numbers {
    const std::vector<double>& values;
    size_t at = 0;

    size_t left() const { return values.size() - at; }
    bool number(double& v) {
        if (at >= values.size()) return false;
        v = values[at++];
        return true;
    }
    bool f(float& v) {
        double d;
        if (!number(d)) return false;
        v = float(d);
        return true;
    }
    bool vec3(Vec3& v) { return f(v.x) && f(v.y) && f(v.z); }
    // A count of items of itemSize numbers each that fit in what is left.
    bool count(size_t& n, size_t itemSize) {
        double d;
        // !(d >= 0) rejects NaN as well as negatives. The cap uses what is left after the count
        // itself: with 10 numbers left and itemSize 3, at most 3 items fit. A fraction is
        // truncated, so 2.7 gives 2.
        if (!number(d) || !(d >= 0) || d > double(left() / itemSize)) return false;
        n = size_t(d);
        return true;
    }
};

// named is filled over the whole tree before any reading, so references resolve regardless of file
// order. frames is filled as frames are read, in file order, and is used by animations and, at the
// end, by skin bones. longestKey tracks the largest key time seen.
struct XReader {
    const LoaderMapping& mapping;
    int32_t flags;
    ModelFile& model;
    std::map<std::string, const XObject*> named;  // every named object, for references
    std::map<std::string, int32_t> frames;
    double longestKey = 0;

    bool animationOnly() const { return flags & kLoadAnimationOnly; }
    bool isStatic() const { return flags & kLoadStatic; }

    void collectNames(const XObject& object) {
        // With duplicate names, the later object in depth-first file order replaces the earlier
        // one.
        if (!object.isReference() && !object.name.empty()) named[object.name] = &object;
        for (const XObject& child : object.children) collectNames(child);
    }
    // A child as an object: itself when inline, the named object for a reference.
    const XObject* resolve(const XObject& child) const {
        if (!child.isReference()) return &child;
        auto found = named.find(child.name);
        return found == named.end() ? nullptr : found->second;
    }

    void readTop(const XObject& object) {
        // A top-level mesh goes on the root node. Objects of any other type are ignored.
        if (object.type == "Mesh" && !animationOnly()) readMesh(object, model.root);
        else if (object.type == "Frame") readFrame(object, model.root);
        else if (object.type == "AnimationSet" && !isStatic()) readAnimationSet(object);
    }

    // A 4×4 matrix stored row by row from numbers[at]: rows 0 to 2 are i, j, k, row 3 the
    // translation; the fourth column is ignored. Mapped by the loader matrix.
    Transform matrixAt(const std::vector<double>& m, size_t at) const {
        // Reads 16 numbers from at without bounds checks; both callers make sure they exist.
        auto f = [&](size_t row, size_t column) { return float(m[at + row * 4 + column]); };
        Transform t{{{f(0, 0), f(0, 1), f(0, 2)}, {f(1, 0), f(1, 1), f(1, 2)}, {f(2, 0), f(2, 1), f(2, 2)}},
                    {f(3, 0), f(3, 1), f(3, 2)}};
        return mapping.conjugate(t);
    }

    void readFrame(const XObject& frame, int32_t parent) {
        int32_t node = model.addNode(parent);
        // The node is added before this check, so a frame with an overlong name still gets a node.
        // That node has no name, matrix or children, and does not enter frames.
        if (frame.name.size() > kLongestFrameName) return;
        model.nodes[size_t(node)].name = frame.name;
        // A later frame with the same name replaces the earlier one here.
        frames[frame.name] = node;
        for (const XObject& child : frame.children) {
            // Only inline children match these types, since a reference's type is empty.
            if (child.type == "FrameTransformMatrix" && child.numbers.size() >= 16) {
                model.nodes[size_t(node)].local = matrixAt(child.numbers, 0);
            } else if (child.type == "Mesh" && !animationOnly()) {
                readMesh(child, node);
            } else if (child.type == "Frame") {
                readFrame(child, node);
            }
        }
    }

    int32_t readMaterial(const XObject& object) {
        ModelMaterial material;
        Numbers n{object.numbers};
        float rgba[4];
        // The first four numbers are red, green, blue, alpha. An alpha of 0 leaves the material's
        // default alpha. Numbers after these are not read.
        if (n.f(rgba[0]) && n.f(rgba[1]) && n.f(rgba[2]) && n.f(rgba[3])) {
            material.red = rgba[0], material.green = rgba[1], material.blue = rgba[2];
            if (rgba[3] != 0) material.alpha = rgba[3];
        }
        // Each TextureFilename adds a texture and resets the colour to white. With several, the
        // last one ends up in slot 0.
        for (const XObject& child : object.children)
            if (child.type == "TextureFilename" && !child.strings.empty()) {
                model.textures.push_back({child.strings[0]});
                material.textures[0] = int32_t(model.textures.size() - 1);
                material.red = material.green = material.blue = 1;
            }
        // Each call adds a new material, even when several meshes refer to the same named one.
        model.materials.push_back(material);
        return int32_t(model.materials.size() - 1);
    }

    void readMesh(const XObject& mesh, int32_t node) {
        ModelGeometry g;
        Numbers n{mesh.numbers};
        size_t vertexCount, faceCount;
        if (!n.count(vertexCount, 3)) return;
        // Stops at the declared count or when the numbers run out, whichever comes first.
        for (Vec3 p; g.vertices.size() < vertexCount && n.vec3(p);)
            g.vertices.push_back(readerVertex(mapping.inUse ? mapping.point(p) : p));
        std::vector<std::vector<uint32_t>> faces;
        // Each face is a corner count followed by its indices. An index outside the vertex range
        // becomes UINT32_MAX. A corner count larger than the numbers left stops reading faces and
        // keeps those read so far.
        if (n.count(faceCount, 1))
            for (size_t f = 0; f < faceCount; ++f) {
                size_t corners;
                if (!n.count(corners, 1)) break;
                faces.emplace_back(corners);
                for (uint32_t& index : faces.back()) {
                    double d;
                    n.number(d);
                    index = d >= 0 && d < double(vertexCount) ? uint32_t(d) : UINT32_MAX;
                }
            }
        // Faces start on list entry 0, so faces without an entry in MeshMaterialList use the first
        // material.
        std::vector<int32_t> faceMaterials(faces.size(), 0), materials;
        bool normalsGiven = false;
        for (const XObject& child : mesh.children) {
            if (child.isReference()) continue;
            Numbers c{child.numbers};
            size_t count;
            if (child.type == "MeshMaterialList") {
                double materialCount;
                size_t indexCount;
                // The material count is read and ignored. Indices outside 0 to 1e9 become -1,
                // which drops the face later; the bound keeps the int32_t conversion in range.
                // Entries past the face count are ignored.
                if (c.number(materialCount) && c.count(indexCount, 1))
                    for (size_t f = 0; f < indexCount; ++f) {
                        double index;
                        c.number(index);
                        if (f < faceMaterials.size()) faceMaterials[f] = index >= 0 && index < 1e9 ? int32_t(index) : -1;
                    }
                // The face indices count into this list, in child order. Only inline or referenced
                // Material objects enter it.
                for (const XObject& entry : child.children)
                    if (const XObject* material = resolve(entry); material && material->type == "Material")
                        materials.push_back(readMaterial(*material));
            } else if (child.type == "MeshTextureCoords" && c.count(count, 2) && count == vertexCount) {
                for (Vertex& v : g.vertices) {
                    c.f(v.coords[0][0]), c.f(v.coords[0][1]);
                    v.coords[1][0] = v.coords[0][0], v.coords[1][1] = v.coords[0][1];
                }
            } else if (child.type == "MeshVertexColors" && c.count(count, 5) && count == vertexCount && count > 0) {
                for (size_t k = 0; k < count; ++k) {
                    double index;
                    float rgba[4];
                    c.number(index), c.f(rgba[0]), c.f(rgba[1]), c.f(rgba[2]), c.f(rgba[3]);
                    if (!(index >= 0 && index < double(vertexCount))) continue;
                    auto byte = [](float f) {  // truncated; values no int holds give 0
                        double v = double(f) * 255;
                        return v > -2147483648.0 && v < 2147483648.0 ? uint32_t(int32_t(v)) & 0xFF : 0u;
                    };
                    g.vertices[size_t(index)].color = 0xFF000000u | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
                }
            } else if (child.type == "MeshNormals" && c.count(count, 3) && count == vertexCount) {
                const math3d::Matrix3& m = mapping.matrix.m;
                for (Vertex& v : g.vertices) {
                    Vec3 d;
                    c.vec3(d);
                    // With i, j, k as the images of the axes, these cross products form the
                    // adjugate of the inverse transpose. Normals therefore stay perpendicular to
                    // mapped surfaces even under non-uniform scale, and normalizing drops the
                    // length.
                    v.normal = math3d::normalized(math3d::cross(m.j, m.k) * d.x + math3d::cross(m.k, m.i) * d.y +
                                                  math3d::cross(m.i, m.j) * d.z);
                }
                normalsGiven = true;
            } else if (child.type == "SkinWeights" && !isStatic()) {
                // The mesh's node owns the skin.
                readSkinWeights(child, g.vertices, model.nodes[size_t(node)].skin);
            }
        }
        // A mesh without materials gets a fresh default one, so its faces still have a material.
        if (materials.empty()) {
            model.materials.emplace_back();
            materials.push_back(int32_t(model.materials.size() - 1));
        }
        for (size_t f = 0; f < faces.size(); ++f) {
            const std::vector<uint32_t>& v = faces[f];
            int32_t index = faceMaterials[f];
            // Faces whose list entry is -1 or past the list are dropped.
            if (index < 0 || size_t(index) >= materials.size()) continue;
            // Triangulates as a fan: corners 0,1,2,3 give (0,1,2) and (0,2,3). A face with fewer
            // than 3 corners gives none.
            for (size_t j = 1; j + 1 < v.size(); ++j) {
                ModelTriangle t{{v[0], v[j], v[j + 1]}, materials[size_t(index)]};
                // A mirroring map reverses the winding, so two corners are swapped to restore it.
                if (mapping.mirrored) std::swap(t.v[1], t.v[2]);
                g.triangles.push_back(t);
            }
        }
        g.updateNormals = !normalsGiven;
        model.nodes[size_t(node)].geometry.push_back(std::move(g));
    }

    // The weights of one bone: its vertices get (weight, bone index) pairs, the index being
    // the bone's place in the node's skin (entry 0 is the mesh itself). Pairs naming
    // missing vertices, weights that are not positive and bones past the 254th are skipped.
    void readSkinWeights(const XObject& weights, std::vector<Vertex>& vertices, std::vector<ModelSkinBone>& skin) {
        Numbers n{weights.numbers};
        size_t count;
        // The layout is the count, then count vertex indices, count weights and a 16-number
        // matrix. With a count of 3 the matrix starts 6 numbers after the count. Since count is at
        // most half of what is left, count * 2 cannot overflow.
        if (weights.strings.empty() || !n.count(count, 2) || n.left() < count * 2 + 16) return;
        const std::string& name = weights.strings[0];
        size_t entry = 0;
        while (entry < skin.size() && skin[entry].name != name) ++entry;
        if (entry == skin.size()) {
            // Keeps entry + 1 below kNoBone, so the index passed on fits in a uint8_t.
            if (skin.size() + 1 >= kNoBone) return;
            // The bone's node stays -1 until readXModel matches its name against frames.
            skin.push_back({name, -1, matrixAt(weights.numbers, n.at + count * 2)});
        }
        for (size_t k = 0; k < count; ++k) {
            double index = weights.numbers[n.at + k];
            float weight = float(weights.numbers[n.at + count + k]);
            if (index >= 0 && index < double(vertices.size()) && weight > 0)
                addBoneWeight(vertices[size_t(index)], weight, uint8_t(entry + 1));
        }
    }

    void readAnimationSet(const XObject& set) {
        for (const XObject& animation : set.children) {
            // The target comes from a reference to a frame already read. Keys before such a
            // reference are skipped, and a later reference changes the target. An AnimationSet
            // placed before its frames in the file finds none of them.
            if (animation.type != "Animation") continue;
            int32_t target = -1;
            for (const XObject& child : animation.children) {
                if (child.isReference()) {
                    const XObject* frame = resolve(child);
                    auto found = frames.find(child.name);
                    if (frame && frame->type == "Frame" && found != frames.end()) target = found->second;
                } else if (child.type == "AnimationKey" && target >= 0) {
                    readKeys(child, model.nodes[size_t(target)].keys);
                }
            }
        }
    }

    // Layout: key type (0 rotation, 1 scale, 2 position), key count, then per key a time, a value
    // count and the values. Other key types are read past and dropped. The count bound assumes at
    // least 2 numbers per key.
    void readKeys(const XObject& object, AnimationKeys& keys) {
        Numbers n{object.numbers};
        double type;
        size_t count;
        if (!n.number(type) || !n.count(count, 2)) return;
        for (size_t k = 0; k < count; ++k) {
            double time;
            size_t values;
            float v[4] = {};
            if (!n.number(time) || !n.count(values, 1)) return;
            // All values are consumed; any past the fourth are written over slot 3.
            for (size_t i = 0; i < values; ++i) n.f(v[i < 4 ? i : 3]);
            if (time > longestKey) longestKey = time;
            // Negative or out-of-range times become frame 0. Keys on the same frame replace each
            // other, but every time still counts towards longestKey.
            int32_t frame = time >= 0 && time < 2e9 ? int32_t(time) : 0;
            if (type == 0 && values == 4) {
                keys.rotations[frame] = rotationKey(Quat{v[0], v[1], v[2], v[3]});
            } else if (type == 1 && values == 3) {
                Vec3 s = mapping.inUse ? mapping.direction({v[0], v[1], v[2]}) : Vec3{v[0], v[1], v[2]};
                keys.scales[frame] = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
            } else if (type == 2 && values == 3) {
                Vec3 p{v[0], v[1], v[2]};
                keys.positions[frame] = mapping.inUse ? mapping.point(p) : p;
            }
        }
    }

    Quat rotationKey(Quat q) const {
        if (!mapping.inUse) return q;
        // Both signs of w are caught, since q and -q are the same rotation.
        if (std::fabs(q.w) >= 0.999999f) return {};
        q = math3d::normalized(q);
        // theta is half the rotation angle. Mirroring reverses the sense of rotation, so it is
        // negated, and the axis is mapped as a direction.
        float theta = std::acos(q.w);
        if (mapping.mirrored) theta = -theta;
        Vec3 axis = math3d::normalized(mapping.direction({q.x, q.y, q.z}));
        float s = std::sin(theta);
        return {std::cos(theta), axis.x * s, axis.y * s, axis.z * s};
    }
};

}  // namespace

bool readXModel(const uint8_t* data, size_t size, const LoaderMapping& mapping, int32_t flags, ModelFile& model) {
    std::vector<XObject> objects;
    if (!parseXFile(data, size, objects)) return false;
    // The root node exists before any object is read, so top-level meshes and frames have a
    // parent.
    model.root = model.addNode(-1);
    XReader reader{mapping, flags, model, {}, {}, 0};
    // Names are collected from the whole tree first, so a reference may come before the object it
    // names.
    for (const XObject& object : objects) reader.collectNames(object);
    for (const XObject& object : objects) reader.readTop(object);
    // Bones are linked only after every frame is read, so a skin may name a frame that appears
    // later in the file.
    for (ModelNode& node : model.nodes)
        for (ModelSkinBone& bone : node.skin)
            if (auto found = reader.frames.find(bone.name); found != reader.frames.end()) bone.node = found->second;
    // The largest key time is capped at 2e9 so it fits in an int32_t.
    if (!(flags & kLoadStatic)) model.nodes[size_t(model.root)].controllerFrames = int32_t(std::fmin(reader.longestKey, 2e9));
    return true;
}

}  // namespace tarsk
