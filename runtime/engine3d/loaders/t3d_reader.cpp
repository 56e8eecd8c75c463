// Reading .t3d files, the engine's own chunked model format: textures, brushes and a
// node tree of meshes, bones (with vertex weights), keys and animation lengths.
#include <algorithm>
#include <cstring>

#include "runtime/engine3d/loaders/byte_reader.h"
#include "runtime/engine3d/loaders/model_file.h"

namespace tarsk {

using math3d::Quat;
using math3d::Vec3;

namespace {

// A four-byte tag and the absolute offset where the chunk's data ends.
struct Chunk {
    char tag[4];
    size_t end;
    bool is(const char* name) const { return std::memcmp(tag, name, 4) == 0; }
};

// Bytes before end; 0 once a read inside a too short chunk has passed it.
size_t bytesLeft(const ByteReader& r, size_t end) { return r.position() < end ? end - r.position() : 0; }

// The next chunk before end; its end is cut to end when the length passes it.
bool nextChunk(ByteReader& r, size_t end, Chunk& chunk) {
    int32_t length;
    if (bytesLeft(r, end) < 8 || !r.u8(reinterpret_cast<uint8_t&>(chunk.tag[0])) ||
        !r.u8(reinterpret_cast<uint8_t&>(chunk.tag[1])) || !r.u8(reinterpret_cast<uint8_t&>(chunk.tag[2])) ||
        !r.u8(reinterpret_cast<uint8_t&>(chunk.tag[3])) || !r.i32(length) || length < 0)
        return false;
    // A length larger than what remains is cut to end, so a chunk never reaches past its parent.
    // For example, with 100 bytes left and a length of 200, the chunk ends at end.
    chunk.end = size_t(length) > bytesLeft(r, end) ? end : r.position() + size_t(length);
    return true;
}

template <class Read>
void forEachChunk(ByteReader& r, size_t end, Read read) {
    // After each chunk the reader seeks to its end, so data a handler leaves unread cannot shift
    // the next header. A bad header stops the walk.
    for (Chunk chunk; r.position() < end && nextChunk(r, end, chunk);) {
        read(chunk);
        r.seek(chunk.end);
    }
}

bool floats(ByteReader& r, float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!r.f32(values[i])) return false;
    return true;
}

// Clamps to 0..1, then scales to a byte. For example, 0.5 gives 127, 2.0 gives 255 and -1 gives 0.
uint32_t colorByte(float c) { return uint32_t((c >= 0 ? std::min(c, 1.0f) : 0.0f) * 255); }

struct T3dReader {
    ByteReader& r;
    ModelFile& model;
    // Pivot nodes of BONE chunks seen since a mesh node last took them. A weight's bone index is
    // this list's length after its bone joins, so the first bone is 1, which leaves 0 for the
    // mesh.
    std::vector<int32_t> bones;
    std::vector<ModelGeometry*> building;  // the build states under construction, innermost last

    // Records repeat until end: file name, flags, blend, then offset, scale and rotation. A short
    // record ends the list.
    void readTextures(size_t end) {
        while (r.position() < end) {
            ModelTexture t;
            int32_t flags;
            float v[5];
            if (!r.cstring(t.file) || !r.i32(flags) || !r.i32(t.blend) || !floats(r, v, 5)) return;
            // The low 16 bits are the load flags, and bit 0x10000 picks the second coordinate set.
            t.flags = flags & 0xFFFF;
            t.styled = true;
            t.coordinateSet = flags & 0x10000 ? 1 : 0;
            t.offset[0] = v[0], t.offset[1] = v[1], t.scale[0] = v[2], t.scale[1] = v[3], t.rotation = v[4];
            model.textures.push_back(std::move(t));
        }
    }

    void readBrushes(size_t end) {
        int32_t textures;
        // The count of texture ids per brush is capped at the bytes left divided by 4, so a huge
        // count fails before any brush is read.
        if (!r.i32(textures) || textures < 0 || size_t(textures) > bytesLeft(r, end) / 4) return;
        while (r.position() < end) {
            ModelMaterial m;
            std::string name;
            if (!r.cstring(name) || !r.f32(m.red) || !r.f32(m.green) || !r.f32(m.blue) || !r.f32(m.alpha) ||
                !r.f32(m.shininess) || !r.i32(m.blend) || !r.i32(m.fx))
                return;
            for (int32_t n = 0; n < textures; ++n) {
                int32_t id;
                if (!r.i32(id)) return;
                // Only the first eight ids fit a slot. An id naming no texture read so far leaves
                // its slot empty, so TEXS must come before BRUS.
                if (n < 8 && id >= 0 && size_t(id) < model.textures.size()) m.textures[n] = id;
            }
            model.materials.push_back(m);
        }
    }

    void readVertices(size_t end, ModelGeometry& geometry, int32_t& flags) {
        int32_t sets, setSize;
        // flags bit 1 means normals are present, and bit 2 means colors are present.
        if (!r.i32(flags) || !r.i32(sets) || !r.i32(setSize) || sets < 0 || setSize < 0) return;
        if (setSize == 0) sets = 0;  // sets of no values: nothing to step over
        size_t left = bytesLeft(r, end) / 4;
        // Checks that sets times setSize floats fit the bytes left by dividing rather than
        // multiplying, so the product in perVertex cannot overflow.
        if (sets != 0 && size_t(setSize) > left / size_t(sets)) return;
        // For example, flags 3 with one set of two values gives 3 + 3 + 4 + 2 = 12 floats, or 48
        // bytes per vertex.
        size_t perVertex = 3 + (flags & 1 ? 3 : 0) + (flags & 2 ? 4 : 0) + size_t(sets) * size_t(setSize);
        // Only whole vertices are read. The byte check covers every read inside the loop, which is
        // why their results go unchecked.
        while (bytesLeft(r, end) >= perVertex * 4) {
            Vertex v;
            r.vec3(v.position);
            if (flags & 1) r.vec3(v.normal);
            if (flags & 2) {
                float c[4];
                floats(r, c, 4);
                // RGBA floats from the file are packed as ARGB bytes.
                v.color = colorByte(c[3]) << 24 | colorByte(c[0]) << 16 | colorByte(c[1]) << 8 | colorByte(c[2]);
            }
            for (int32_t set = 0; set < sets; ++set)
                for (int32_t k = 0; k < setSize; ++k) {
                    float value;
                    r.f32(value);
                    // Only the first two values of the first two sets are kept. The rest are read
                    // to step past them.
                    if (set < 2 && k < 2) v.coords[set][k] = value;
                }
            geometry.vertices.push_back(v);
        }
    }

    void readTriangles(size_t end, ModelGeometry& geometry) {
        int32_t brush;
        if (!r.i32(brush)) return;
        // A brush naming no material gives -1, the default brush.
        int32_t material = brush >= 0 && size_t(brush) < model.materials.size() ? brush : -1;
        // Triangles with any negative index are skipped.
        for (int32_t v[3]; bytesLeft(r, end) >= 12 && r.i32(v[0]) && r.i32(v[1]) && r.i32(v[2]);)
            if (v[0] >= 0 && v[1] >= 0 && v[2] >= 0)
                geometry.triangles.push_back({{uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2])}, material});
    }

    void readWeights(size_t end) {
        // Weights go to the innermost mesh being built. With no mesh, or once the bone count
        // reaches kNoBone, they are ignored, so an index stays below kNoBone and fits a byte.
        if (building.empty() || bones.size() >= kNoBone) return;  // bone index = list length
        std::vector<Vertex>& vertices = building.back()->vertices;
        int32_t vertex;
        float weight;
        while (bytesLeft(r, end) >= 8 && r.i32(vertex) && r.f32(weight))
            if (vertex >= 0 && size_t(vertex) < vertices.size())
                addBoneWeight(vertices[size_t(vertex)], weight, uint8_t(bones.size()));
    }

    void readKeys(size_t end, AnimationKeys& keys) {
        int32_t flags, frame;
        if (!r.i32(flags)) return;
        // flags bits 1, 2 and 4 say whether each key holds a position, a scale and a rotation.
        while (bytesLeft(r, end) >= 4 && r.i32(frame)) {
            Vec3 p, s;
            float q[4];
            // A record cut short ends the chunk without storing part of a key.
            if ((flags & 1 && !r.vec3(p)) || (flags & 2 && !r.vec3(s)) || (flags & 4 && !floats(r, q, 4))) return;
            if (flags & 1) keys.positions[frame] = p;
            if (flags & 2) keys.scales[frame] = s;
            if (flags & 4) keys.rotations[frame] = Quat{q[0], q[1], q[2], q[3]};
        }
    }

    // The node's entity, attached to parent (-1: none); -1 when the node cannot be read.
    int32_t readNode(size_t end, int32_t parent, int32_t depth) {
        std::string name;
        Vec3 position, scale;
        float rotation[4];
        // Nesting deeper than kDeepestNesting is refused, which bounds the recursion.
        if (depth > kDeepestNesting || !r.cstring(name) || !r.vec3(position) || !r.vec3(scale) || !floats(r, rotation, 4))
            return -1;
        int32_t entity = -1, meshBrush = -1, frames = 0, vertexFlags = 0;
        bool hasMesh = false;
        ModelGeometry geometry;
        AnimationKeys keys;
        forEachChunk(r, end, [&](const Chunk& c) {
            if (c.is("MESH")) {
                // A second MESH in the same node is ignored. The node's entry is made here so
                // child nodes can attach to it.
                if (hasMesh || !r.i32(meshBrush)) return;
                hasMesh = true;
                entity = model.addNode(-1);
                // Bone weights in nested nodes land on this mesh's vertices. The local geometry
                // keeps its address until it is popped after the chunk loop.
                building.push_back(&geometry);
                forEachChunk(r, c.end, [&](const Chunk& part) {
                    if (part.is("VRTS")) readVertices(part.end, geometry, vertexFlags);
                    else if (part.is("TRIS")) readTriangles(part.end, geometry);
                });
            } else if (c.is("BONE")) {
                // A BONE is a pivot node. It joins bones before its weights are read, so its
                // vertex bone index is the new list length.
                entity = model.addNode(-1);
                model.nodes[size_t(entity)].pivot = true;
                bones.push_back(entity);
                readWeights(c.end);
            } else if (c.is("KEYS")) {
                readKeys(c.end, keys);
            } else if (c.is("ANIM")) {
                int32_t animFlags;
                // The ANIM flags are read and dropped; only the frame count is kept.
                r.i32(animFlags) && r.i32(frames);
            } else if (c.is("NODE")) {
                // A child NODE before any MESH or BONE forces this node's entry to exist, so the
                // child has something to attach to.
                if (entity < 0) entity = model.addNode(-1);
                readNode(c.end, entity, depth + 1);
            }
        });
        // A node with no MESH, BONE or children still gets an entry.
        if (entity < 0) entity = model.addNode(-1);
        ModelNode& node = model.nodes[size_t(entity)];
        node.name = std::move(name);
        node.parts = true;
        node.localParts = {position, scale, Quat{rotation[0], rotation[1], rotation[2], rotation[3]}};
        node.keys = std::move(keys);
        if (hasMesh) {
            building.pop_back();
            // Smooth normals are computed only when the file gave none.
            geometry.updateNormals = !(vertexFlags & 1);
            node.geometry.push_back(std::move(geometry));
            if (meshBrush >= 0 && size_t(meshBrush) < model.materials.size()) node.paint = meshBrush;
        }
        // A mesh node takes every bone gathered since the last mesh took them, including those in
        // its subtree, and gets a controller over them. The list is then cleared for the next
        // mesh.
        if (hasMesh && !bones.empty()) {
            node.bones = std::move(bones);
            bones.clear();
            node.controllerFrames = frames;
        } else if (frames != 0) {
            node.controllerFrames = frames;
        }
        // A node is attached only after its own chunks are read, so siblings keep their file order
        // under the parent.
        if (parent >= 0) model.attach(entity, parent);
        return entity;
    }
};

}  // namespace

bool readT3dModel(const uint8_t* data, size_t size, ModelFile& model) {
    ByteReader r(data, size);
    Chunk outer;
    int32_t version;
    // The outer chunk must be TT3D with a version of at most 1.
    if (!nextChunk(r, size, outer) || !outer.is("TT3D") || !r.i32(version) || version > 1) return false;
    T3dReader reader{r, model, {}, {}};
    int32_t last = -1;
    forEachChunk(r, outer.end, [&](const Chunk& c) {
        if (c.is("TEXS")) reader.readTextures(c.end);
        else if (c.is("BRUS")) reader.readBrushes(c.end);
        else if (c.is("NODE")) last = reader.readNode(c.end, -1, 0);
    });
    // The root is the last top-level NODE. The load fails when there is none or when it is a bone.
    if (last < 0 || model.nodes[size_t(last)].pivot) return false;
    model.root = last;
    return true;
}

}  // namespace tarsk
