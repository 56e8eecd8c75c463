// Reading .3ds files: the chunk tree of materials, objects with their triangle meshes,
// and the keyframer's object nodes with their hierarchy, pivots and tracks.
#include <cmath>
#include <map>

#include "runtime/engine3d/loaders/byte_reader.h"
#include "runtime/engine3d/loaders/model_file.h"

namespace tarsk {

using math3d::Quat;
using math3d::Transform;
using math3d::Vec3;

namespace {

// Parent or node id meaning none: a node with this parent id goes under the root.
constexpr uint16_t kNoId = 0xFFFF;
// Scales a color byte to 0..1. For example, 255 gives about 1.0 and 128 about 0.502.
constexpr float kByteToUnit = 0.003921569f;

struct Chunk {
    uint16_t id;
    size_t end;
};

// The next sub-chunk before end; false at the end, at id 0 or at a length that cannot
// hold its header. A length passing end is cut to end.
bool nextChunk(ByteReader& r, size_t end, Chunk& chunk) {
    size_t start = r.position();
    uint32_t length;
    // The caller has already checked that the position is below end. An id of 0, or a length too
    // short to hold this 6-byte header, ends the walk.
    if (end - start < 6 || !r.u16(chunk.id) || !r.u32(length) || chunk.id == 0 || length < 6) return false;
    // For example, start 10, end 50 and length 100 give a chunk end of 50.
    chunk.end = length > end - start ? end : start + length;
    return true;
}

// Calls read(chunk) for each sub-chunk until end, then continues after each.
template <class Read>
void forEachChunk(ByteReader& r, size_t end, Read read) {
    for (Chunk chunk; r.position() < end && nextChunk(r, end, chunk);) {
        read(chunk);
        r.seek(chunk.end);
    }
}

// Items of itemBytes each that fit before end.
bool fits(const ByteReader& r, size_t end, size_t count, size_t itemBytes) {
    // The position is checked first so the subtraction cannot wrap. Counts come from 16-bit
    // fields, so the product stays small.
    return r.position() <= end && count * itemBytes <= end - r.position();
}

struct ThreeDsReader {
    ByteReader& r;
    const LoaderMapping& mapping;
    int32_t flags;
    ModelFile& model;
    // materials maps a name to its material index, the latest one winning. objects maps a mesh
    // object's name to its node until a keyframer node claims it.
    std::map<std::string, int32_t> materials, objects;
    // Maps keyframer node ids to model nodes, so later nodes can find their parent.
    std::map<uint16_t, int32_t> nodeIds;
    // Each node's world transform: set when it is made and kept when it is re-parented,
    // so no parent chain is walked.
    std::vector<Transform> worlds;
    // When no header is seen, lastFrame, the highest key frame kept, becomes the root's controller
    // length.
    int32_t length = -1;  // the keyframer's animation length; -1 without a header
    int32_t lastFrame = 0;

    bool animationOnly() const { return flags & kLoadAnimationOnly; }
    bool isStatic() const { return flags & kLoadStatic; }
    Vec3 point(Vec3 p) const { return mapping.inUse ? mapping.point(p) : p; }

    // Chunks are handled in file order. A keyframer node can only claim objects read before it.
    void readMain(size_t end) {
        forEachChunk(r, end, [&](const Chunk& c) {
            if (c.id == 0x3D3D) readEditor(c.end);
            else if (c.id == 0xB000) readKeyframer(c.end);
        });
    }

    void readEditor(size_t end) {
        forEachChunk(r, end, [&](const Chunk& c) {
            if (c.id == 0x4000) readObject(c.end);
            else if (c.id == 0xAFFF && !animationOnly()) readMaterial(c.end);
        });
    }

    void readMaterial(size_t end) {
        ModelMaterial material;
        std::string name, texture;
        bool named = false, textured = false;
        forEachChunk(r, end, [&](const Chunk& c) {
            if (c.id == 0xA000) named = r.cstring(name);
            else if (c.id == 0xA020) readColor(c.end, material);
            else if (c.id == 0xA200)
                forEachChunk(r, c.end, [&](const Chunk& map) {
                    if (map.id == 0xA300 && r.cstring(texture)) textured = true;
                });
        });
        // A texture map puts that texture in the first slot and resets the color to white.
        if (textured) {
            // An unstyled entry with default flags, loaded as it stands.
            model.textures.push_back({texture});
            material.textures[0] = int32_t(model.textures.size() - 1);
            material.red = material.green = material.blue = 1;
        }
        model.materials.push_back(material);
        // Unnamed materials are still stored but cannot be found by a group. A repeated name maps
        // to the latest material.
        if (named) materials[name] = int32_t(model.materials.size() - 1);
    }

    void readColor(size_t end, ModelMaterial& material) {
        forEachChunk(r, end, [&](const Chunk& c) {
            if (c.id == 0x0010) {
                Vec3 rgb;
                if (r.vec3(rgb)) material.red = rgb.x, material.green = rgb.y, material.blue = rgb.z;
            } else if (c.id == 0x0011) {
                uint8_t rgb[3];
                if (r.u8(rgb[0]) && r.u8(rgb[1]) && r.u8(rgb[2])) {
                    // Byte colors are scaled by kByteToUnit.
                    material.red = rgb[0] * kByteToUnit;
                    material.green = rgb[1] * kByteToUnit;
                    material.blue = rgb[2] * kByteToUnit;
                }
            }
        });
    }

    void readObject(size_t end) {
        std::string name;
        if (!r.cstring(name)) return;
        forEachChunk(r, end, [&](const Chunk& c) {
            // Only triangle-mesh chunks of an object are read; other kinds of object make no node.
            if (c.id == 0x4100) readTriangleMesh(name, c.end);
        });
    }

    // The material of a group name; an unknown name enters a default brush under it.
    int32_t materialNamed(const std::string& name) {
        // An unknown name enters a default material under that name, so later groups with the same
        // name share it.
        auto found = materials.find(name);
        if (found != materials.end()) return found->second;
        model.materials.emplace_back();
        return materials[name] = int32_t(model.materials.size() - 1);
    }

    void readTriangleMesh(const std::string& name, size_t end) {
        // Every object starts as a child of the root, and a keyframer node may move it. A repeated
        // name maps to the latest object.
        int32_t node = model.addNode(model.root, name);
        objects[name] = node;
        Transform matrix;
        ModelGeometry geometry;
        std::vector<ModelTriangle> faces;
        forEachChunk(r, end, [&](const Chunk& c) {
            uint16_t count;
            if (c.id == 0x4160) {
                Transform m;
                // The object matrix is the object's world transform in file coordinates, so it is
                // conjugated into mapped ones.
                if (r.vec3(m.m.i) && r.vec3(m.m.j) && r.vec3(m.m.k) && r.vec3(m.t)) matrix = mapping.conjugate(m);
                return;
            }
            // With animation only, the matrix is still read and geometry is skipped. Each geometry
            // chunk starts with a 16-bit count.
            if (animationOnly() || !r.u16(count)) return;
            // fits checks the whole count before any read. For example, 100 vertices need 1200
            // bytes.
            if (c.id == 0x4110 && fits(r, c.end, count, 12)) {
                for (Vec3 p; count-- && r.vec3(p);) geometry.vertices.push_back(readerVertex(point(p)));
            } else if (c.id == 0x4120 && fits(r, c.end, count, 8)) {
                size_t first = faces.size();
                // Each face is three vertex indices and a flags word, which is read and dropped.
                for (uint16_t f[4]; count-- && r.u16(f[0]) && r.u16(f[1]) && r.u16(f[2]) && r.u16(f[3]);) {
                    // A mirrored mapping reverses the winding by swapping two corners.
                    if (mapping.mirrored) std::swap(f[1], f[2]);
                    faces.push_back({{f[0], f[1], f[2]}, -1});
                }
                // Groups follow the face list inside the same chunk. Their face numbers count from
                // this list's first face.
                forEachChunk(r, c.end, [&](const Chunk& group) {
                    if (group.id == 0x4130) readMaterialGroup(group.end, faces, first);
                });
            } else if (c.id == 0x4140 && fits(r, c.end, count, 8)) {
                float uv[2];
                for (size_t n = 0; n < count && r.f32(uv[0]) && r.f32(uv[1]); ++n) {
                    // UVs beyond the vertex count are read and ignored.
                    if (n >= geometry.vertices.size()) continue;
                    Vertex& v = geometry.vertices[n];
                    // Both coordinate sets get the same UV with V flipped, so 0.25 becomes 0.75.
                    v.coords[0][0] = v.coords[1][0] = uv[0];
                    v.coords[0][1] = v.coords[1][1] = 1 - uv[1];
                }
            }
        });
        model.nodes[size_t(node)].local = matrix;
        worlds.resize(model.nodes.size());
        // The matrix is also the node's local transform while it sits under the root, whose world
        // is the identity.
        worlds[size_t(node)] = matrix;
        if (animationOnly()) return;
        // Vertices are stored in world space, so the inverse matrix brings them into the object's
        // local space.
        Transform toLocal = math3d::inverse(matrix);
        for (Vertex& v : geometry.vertices) v.position = math3d::applyPoint(toLocal, v.position);
        // Faces are checked after all chunks, once the vertex list is complete. A face naming a
        // missing vertex is dropped.
        for (const ModelTriangle& face : faces)
            if (face.v[0] < geometry.vertices.size() && face.v[1] < geometry.vertices.size() &&
                face.v[2] < geometry.vertices.size())
                geometry.triangles.push_back(face);
        model.nodes[size_t(node)].geometry.push_back(std::move(geometry));
    }

    void readMaterialGroup(size_t end, std::vector<ModelTriangle>& faces, size_t first) {
        std::string name;
        uint16_t count;
        if (!r.cstring(name) || !r.u16(count) || !fits(r, end, count, 2)) return;
        int32_t material = materialNamed(name);
        for (uint16_t face; count-- && r.u16(face);)
            if (first + face < faces.size()) faces[first + face].material = material;
    }

    void readKeyframer(size_t end) {
        forEachChunk(r, end, [&](const Chunk& c) {
            uint16_t revision;
            std::string file;
            uint32_t frames;
            // Only the low 16 bits of the frame count are kept, so the length stays non-negative.
            if (c.id == 0xB00A && r.u16(revision) && r.cstring(file) && r.u32(frames)) length = int32_t(frames & 0xFFFF);
            else if (c.id == 0xB002) readObjectNode(c.end);
        });
        // Unless the load is static, the root gets a controller with the header length, or with
        // the highest kept key frame when there is no header.
        if (!isStatic()) model.nodes[size_t(model.root)].controllerFrames = length >= 0 ? length : lastFrame;
    }

    void readObjectNode(size_t end) {
        std::string name, instance;
        uint16_t parentId = kNoId, nodeId = kNoId, flags[2];
        Vec3 pivot;
        AnimationKeys keys;
        forEachChunk(r, end, [&](const Chunk& c) {
            switch (c.id) {
            // Reads the name, two flag words that go unused, then the parent's node id.
            case 0xB010: r.cstring(name) && r.u16(flags[0]) && r.u16(flags[1]) && r.u16(parentId); break;
            case 0xB011: r.cstring(instance); break;
            case 0xB013:
                if (r.vec3(pivot)) pivot = point(pivot);
                break;
            case 0xB020: case 0xB021: case 0xB022:
                // Tracks 0xB020, 0xB021 and 0xB022 give position, rotation and scale keys, as
                // readTrack's branches show.
                if (!isStatic()) readTrack(c.id, keys);
                break;
            case 0xB030: r.u16(nodeId); break;
            }
        });
        int32_t parent = model.root;
        // A parent id not seen yet drops the node, so parents must come before children.
        if (parentId != kNoId) {
            auto found = nodeIds.find(parentId);
            if (found == nodeIds.end()) return;
            parent = found->second;
        }
        int32_t node;
        // A named node claims its object by name, once. A later node with the same name finds
        // nothing and is dropped.
        if (name != "$$$DUMMY") {
            auto found = objects.find(name);
            if (found == objects.end()) return;
            node = found->second;
            objects.erase(found);
            // A nonzero pivot shifts the mesh's vertices so the pivot lands on the local origin.
            if (std::fabs(pivot.x) > 0.000001f || std::fabs(pivot.y) > 0.000001f || std::fabs(pivot.z) > 0.000001f)
                for (ModelGeometry& g : model.nodes[size_t(node)].geometry)
                    for (Vertex& v : g.vertices) v.position = v.position - pivot;
            // The local transform is the parent's inverse world composed with the node's world.
            // For example, a parent at (5,0,0) and a node at (7,0,0) give a local translation of
            // (2,0,0).
            model.nodes[size_t(node)].local = math3d::compose(math3d::inverse(worlds[size_t(parent)]), worlds[size_t(node)]);
            model.attach(node, parent);
        } else {
            // A dummy is a new node named by its instance name. It gets the parent's world, so its
            // local transform is the identity.
            node = model.addNode(parent, instance);
            worlds.resize(model.nodes.size());
            worlds[size_t(node)] = worlds[size_t(parent)];
        }
        model.nodes[size_t(node)].keys = std::move(keys);
        // A repeated node id maps to the latest node.
        if (nodeId != kNoId) nodeIds[nodeId] = node;
    }

    void readTrack(uint16_t id, AnimationKeys& keys) {
        uint16_t trackFlags, count;
        // The track header is flags, 8 skipped bytes, the key count and 2 more skipped bytes.
        if (!r.u16(trackFlags) || !r.skip(8) || !r.u16(count) || !r.skip(2)) return;
        Quat accumulated;
        for (uint16_t n = 0; n < count; ++n) {
            uint32_t frame;
            uint16_t spline;
            if (!r.u32(frame) || !r.u16(spline)) return;
            // Each of the low five spline bits adds one 4-byte value, which is skipped.
            for (int bit = 0; bit < 5; ++bit)
                if (spline & (1 << bit) && !r.skip(4)) return;
            Vec3 value;
            float angle = 0;
            // Rotation keys carry an angle before the axis.
            if ((id == 0xB021 && !r.f32(angle)) || !r.vec3(value)) return;
            int32_t at = int32_t(frame);
            // Keys past the header length are dropped after being read, so the reader stays in
            // step.
            if (length >= 0 && (frame > uint32_t(length))) continue;
            if (at > lastFrame) lastFrame = at;
            if (id == 0xB020) {
                keys.positions[at] = point(value);
            } else if (id == 0xB022) {
                keys.scales[at] = mapping.inUse ? mapping.direction(value) : value;
            } else {
                // Rotation keys are relative: each is multiplied onto the running total, and the
                // total is stored. For example, two 90° keys about z store 90° and then 180°. A
                // zero axis stores the total unchanged.
                if (math3d::length(value) > 0.000001f) {
                    // A mirrored mapping reverses the sense of rotation.
                    if (mapping.mirrored) angle = -angle;
                    Vec3 axis = math3d::normalized(mapping.inUse ? mapping.direction(value) : value);
                    float s = std::sin(angle / 2);
                    accumulated = math3d::normalized(accumulated * Quat{std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s});
                }
                keys.rotations[at] = accumulated;
            }
        }
    }
};

}  // namespace

bool read3dsModel(const uint8_t* data, size_t size, const LoaderMapping& mapping, int32_t flags, ModelFile& model) {
    ByteReader r(data, size);
    Chunk main;
    if (!nextChunk(r, size, main) || main.id != 0x4D4D) return false;
    // The root is node 0, and every object starts under it.
    model.root = model.addNode(-1);
    // worlds starts with the root's entry, the identity.
    ThreeDsReader reader{r, mapping, flags, model, {}, {}, {}, {Transform{}}, -1, 0};
    reader.readMain(main.end);
    // Any file whose main chunk is 0x4D4D counts as read, even one with no objects.
    return true;
}

}  // namespace tarsk
