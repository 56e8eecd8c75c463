// Reading a Quake III map (header "IBSP", version 46, 17 lumps) into a BSP model:
// textures and lightmaps, the faces gathered into groups (polygons and meshes as given,
// curved patches tessellated), nodes, leaves, leaf faces and visibility. Every count and
// index is checked against the lump it names before it is used; a map that fails a check
// is refused whole.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "runtime/engine3d/entities/bsp.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/graphics/canvas/gx_canvas.h"

namespace tarsk {

using math3d::Vec3;

namespace {

// These are the lump indices in header order; only the lumps this reader uses are named.
enum Lump { kTextures = 1, kPlanes = 2, kNodes = 3, kLeaves = 4, kLeafFaces = 5, kVertices = 10, kMeshVertices = 11,
            kFaces = 13, kLightmaps = 14, kVisibility = 16, kLumpCount = 17 };
// The magic and version take 8 bytes, and each of the 17 lumps then has a 4-byte offset and a
// 4-byte length: 8 + 17 × 8 = 144 bytes.
constexpr size_t kHeaderBytes = 8 + kLumpCount * 8;
// Each lightmap is a 128 × 128 grid of RGB bytes, so it takes 49,152 bytes of its lump.
constexpr int32_t kLightmapSide = 128;
constexpr int32_t kPatchSteps = 5;       // rows and columns of quads per 3 x 3 patch
constexpr int32_t kMostVertices = 65535;  // 16-bit indices per group
// All faces together (the largest maps in use hold about 50,000 of each) and the node tree's
// depth (under 60 in those maps).
constexpr int64_t kMostMapVertices = 1 << 20, kMostMapTriangles = 1 << 20;
constexpr int32_t kDeepestTree = 1024;

// readFile fills offsets and lengths; the accessors do no bounds checks of their own, so callers
// keep at within bytes.
struct File {
    std::vector<uint8_t> bytes;
    size_t offsets[kLumpCount], lengths[kLumpCount];

    // memcpy allows unaligned reads; the bytes are taken in the host's byte order.
    int32_t i32(size_t at) const {
        int32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
    float f32(size_t at) const {
        float v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
    Vec3 vec(size_t at) const { return {f32(at), f32(at + 4), f32(at + 8)}; }
    Vec3 ivec(size_t at) const { return {float(i32(at)), float(i32(at + 4)), float(i32(at + 8))}; }
    // Only whole entries count, so a trailing partial entry is ignored: a length of 100 with
    // 44-byte entries gives 2.
    size_t count(Lump lump, size_t entry) const { return lengths[lump] / entry; }
    // Entries [first, first + n) of a lump of entries of the given size.
    bool holds(Lump lump, size_t entry, int64_t first, int64_t n) const {
        // The sum is taken in 64 bits, so first + n cannot overflow: first 5 with n 3 fits a lump
        // of 8 entries but not one of 7.
        return first >= 0 && n >= 0 && first + n <= int64_t(count(lump, entry));
    }
    size_t at(Lump lump, size_t index, size_t entry) const { return offsets[lump] + index * entry; }
};

bool readFile(const std::string& name, File& file) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    file.bytes.assign(std::istreambuf_iterator<char>(in), {});
    // The file must hold the whole header, begin with the magic bytes and have version 46, or
    // nothing is read further.
    if (file.bytes.size() < kHeaderBytes || std::memcmp(file.bytes.data(), "IBSP", 4) != 0 || file.i32(4) != 46)
        return false;
    for (size_t i = 0; i < kLumpCount; ++i) {
        int32_t offset = file.i32(8 + i * 8), length = file.i32(12 + i * 8);
        // Negative values are refused before they become size_t; each value is below 2^31, so the
        // sum cannot wrap.
        if (offset < 0 || length < 0 || size_t(offset) + size_t(length) > file.bytes.size()) return false;
        file.offsets[i] = size_t(offset);
        file.lengths[i] = size_t(length);
    }
    return true;
}

// A map vertex: position and normal turned into the model's axes, colour opaque, the
// lightmap coordinates in set 0 and the texture coordinates in set 1.
Vertex mapVertex(const File& f, size_t at) {
    Vertex v;
    v.position = BSP::fromMap(f.vec(at));
    v.coords[1][0] = f.f32(at + 12);
    v.coords[1][1] = f.f32(at + 16);
    v.coords[0][0] = f.f32(at + 20);
    v.coords[0][1] = f.f32(at + 24);
    v.normal = BSP::fromMap(f.vec(at + 28));
    const uint8_t* c = &f.bytes[at + 40];
    // The colour bytes at offset 40 are packed as red, green, blue with alpha forced to 255; the
    // fourth byte is not read.
    v.color = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    return v;
}

Vertex blend(const Vertex& a, const Vertex& b, const Vertex& c, float t) {
    // These are quadratic Bézier weights that add up to 1: t = 0.5 gives 0.25, 0.5 and 0.25.
    float wa = (1 - t) * (1 - t), wb = 2 * t * (1 - t), wc = t * t;
    // The colour and any other field that is not blended come from a.
    Vertex v = a;
    v.position = a.position * wa + b.position * wb + c.position * wc;
    v.normal = a.normal * wa + b.normal * wb + c.normal * wc;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) v.coords[s][k] = a.coords[s][k] * wa + b.coords[s][k] * wb + c.coords[s][k] * wc;
    return v;
}

}  // namespace

class BSPReader {
public:
    BSPReader(BSP& bsp, const File& file) : bsp_(bsp), f_(file) {}

    void readTextures(const std::string& folder) {
        // The root is the folder with its last directory removed: "maps/level/" gives "maps/". For
        // "" or "a/", find_last_of returns npos, and npos + 1 gives an empty root.
        std::string root = folder.substr(0, folder.find_last_of('/', folder.size() >= 2 ? folder.size() - 2 : 0) + 1);
        for (size_t i = 0; i < f_.count(kTextures, 72); ++i) {
            const char* raw = reinterpret_cast<const char*>(&f_.bytes[f_.at(kTextures, i, 72)]);
            // A name has at most 64 bytes and need not be terminated; the rest of each 72-byte
            // entry is not read.
            std::string name(raw, strnlen(raw, 64));
            TextureRep* texture = nullptr;
            // The extensions are tried in order, and for each one the root is tried before the
            // map's folder; the first image that loads wins.
            for (const char* ext : {".tga", ".jpg", ".png", ".dds"}) {
                for (const std::string& base : {root, folder}) {
                    texture = loadTexture(base + name + ext, 1);
                    if (texture) break;
                }
                if (texture) break;
            }
            // Coordinate set 1 is where mapVertex puts the texture coordinates.
            if (texture) texture->setCoordinateSet(1);
            // A texture that fails to load is still pushed as nullptr, so list positions match the
            // texture numbers faces use.
            bsp_.textures_.push_back(texture);
        }
    }

    void readLightmaps(float gammaAdjust) {
        uint8_t gamma[256];
        // Each output value is 255 × (i/255)^(1 − gammaAdjust): 0 leaves values unchanged, and 0.5
        // takes 64 to 127.
        for (int i = 0; i < 256; ++i) gamma[i] = uint8_t(255 * std::pow(float(i) / 255, 1 - gammaAdjust));
        for (size_t i = 0; i < f_.count(kLightmaps, 3 * kLightmapSide * kLightmapSide); ++i) {
            TextureRep* lightmap = createTexture(kLightmapSide, kLightmapSide, 1 + 8 + 16 + 32, 1);
            gxCanvas* canvas = lightmap ? lightmap->frame(0) : nullptr;
            // If the canvas cannot be accessed, the lightmap is kept without being filled.
            if (canvas && canvas->beginAccess()) {
                const uint8_t* rgb = &f_.bytes[f_.at(kLightmaps, i, 3 * kLightmapSide * kLightmapSide)];
                for (int32_t y = 0; y < kLightmapSide; ++y)
                    for (int32_t x = 0; x < kLightmapSide; ++x, rgb += 3)
                        canvas->pokePixel(x, y, 0xFF000000u | uint32_t(gamma[rgb[0]]) << 16 | uint32_t(gamma[rgb[1]]) << 8 |
                                                    gamma[rgb[2]]);
                canvas->endAccess();
            }
            if (lightmap) lightmap->setBlend(2);
            // A lightmap is pushed even when it is null, so positions match the lightmap numbers
            // faces use.
            bsp_.lightmaps_.push_back(lightmap);
        }
    }

    // False when a face names vertices or mesh vertices outside their lumps, a mesh vertex
    // outside its face, or a patch larger than its vertices; else the vertices and triangles
    // it makes (none for a face that no group can hold, or that is not drawn).
    bool faceSize(size_t face, int64_t& vertices, int64_t& triangles) const {
        // Face entries are 104 bytes; the type is at offset 8, the vertex range at 12, the
        // mesh-vertex range at 20, and the patch width and height at 96.
        size_t at = f_.at(kFaces, face, 104);
        int32_t type = f_.i32(at + 8), first = f_.i32(at + 12), count = f_.i32(at + 16);
        int32_t meshFirst = f_.i32(at + 20), meshCount = f_.i32(at + 24);
        vertices = triangles = 0;
        if (type == 1 || type == 3) {
            // Mesh vertices are offsets from first, so each used one must be below count.
            if (!f_.holds(kVertices, 44, first, count) || !f_.holds(kMeshVertices, 4, meshFirst, meshCount)) return false;
            // Only complete triples are checked, as readFaces builds triangles only from complete
            // triples.
            for (int32_t k = 0; k < meshCount - meshCount % 3; ++k) {
                int32_t corner = f_.i32(f_.at(kMeshVertices, size_t(meshFirst) + size_t(k), 4));
                if (corner < 0 || corner >= count) return false;
            }
            vertices = count;
            triangles = meshCount / 3;
        } else if (type == 2) {
            int32_t width = f_.i32(at + 96), height = f_.i32(at + 100);
            if (!f_.holds(kVertices, 44, first, count) || width < 0 || height < 0 || int64_t(width) * height > count)
                return false;
            // A 5 × 3 grid has 2 × 1 blocks, which give 72 vertices and 100 triangles; grids
            // narrower than 3 make nothing.
            int64_t blocks = width < 3 || height < 3 ? 0 : int64_t((width - 1) / 2) * ((height - 1) / 2);
            vertices = blocks * (kPatchSteps + 1) * (kPatchSteps + 1);
            triangles = blocks * kPatchSteps * kPatchSteps * 2;
        }
        // Such a face still counts as valid but is given no vertices and no triangles, so it is
        // not drawn.
        if (vertices > kMostVertices) vertices = triangles = 0;
        return true;
    }

    // Every face sound, and all of them together within what a map may hold.
    bool facesValid() const {
        int64_t vertexTotal = 0, triangleTotal = 0;
        for (size_t i = 0; i < f_.count(kFaces, 104); ++i) {
            int64_t vertices, triangles;
            if (!faceSize(i, vertices, triangles)) return false;
            vertexTotal += vertices;
            triangleTotal += triangles;
            // The totals are checked after each face, so the 64-bit sums stay far from overflow.
            if (vertexTotal > kMostMapVertices || triangleTotal > kMostMapTriangles) return false;
        }
        return true;
    }

    // The faces, once facesValid.
    void readFaces() {
        // This counts the map's vertex lump, not the vertices that tessellation produces.
        bsp_.vertexCount_ = int32_t(f_.count(kVertices, 44));
        for (size_t i = 0; i < f_.count(kFaces, 104); ++i) {
            size_t at = f_.at(kFaces, i, 104);
            int32_t texture = f_.i32(at), type = f_.i32(at + 8), first = f_.i32(at + 12), count = f_.i32(at + 16);
            int32_t meshFirst = f_.i32(at + 20), meshCount = f_.i32(at + 24), lightmap = f_.i32(at + 28);
            // Out-of-range texture or lightmap numbers become -1, which means the group uses none.
            if (texture < 0 || texture >= int32_t(bsp_.textures_.size())) texture = -1;
            if (lightmap < 0 || lightmap >= int32_t(bsp_.lightmaps_.size())) lightmap = -1;
            vertices_.clear();
            triangles_.clear();
            int64_t vertices, triangles;
            // The result was already checked by facesValid; the call is made only for the sizes,
            // where 0 vertices marks a face that is skipped.
            faceSize(i, vertices, triangles);
            if (vertices > 0 && type == 2) {
                tessellatePatch(first, f_.i32(at + 96), f_.i32(at + 100));
            } else if (vertices > 0) {
                for (int32_t v = 0; v < count; ++v) vertices_.push_back(mapVertex(f_, f_.at(kVertices, size_t(first + v), 44)));
                for (int32_t k = 0; k + 2 < meshCount; k += 3) {
                    auto corner = [&](int32_t j) { return f_.i32(f_.at(kMeshVertices, size_t(meshFirst) + size_t(k + j), 4)); };
                    triangles_.push_back({corner(0), corner(1), corner(2)});
                }
            }
            // Every face gets a FaceRange, even an empty one, so faces_ keeps the face numbering
            // that leafFaces_ uses.
            bsp_.faces_.push_back(addToGroup(texture, lightmap));
        }
    }

    void readTree() {
        for (size_t i = 0; i < f_.count(kNodes, 36); ++i) {
            size_t at = f_.at(kNodes, i, 36);
            int32_t plane = f_.i32(at);
            BSP::Node node{};
            // When the plane index is out of range, the zero-initialised node has a zero normal
            // and distance, so every point goes to child 0.
            if (plane >= 0 && size_t(plane) < f_.count(kPlanes, 16)) {
                node.normal = f_.vec(f_.at(kPlanes, size_t(plane), 16));
                node.distance = f_.f32(f_.at(kPlanes, size_t(plane), 16) + 12);
            }
            node.children[0] = f_.i32(at + 4);
            node.children[1] = f_.i32(at + 8);
            node.min = f_.ivec(at + 12);
            node.max = f_.ivec(at + 24);
            bsp_.nodes_.push_back(node);
        }
        for (size_t i = 0; i < f_.count(kLeaves, 48); ++i) {
            size_t at = f_.at(kLeaves, i, 48);
            // A leaf is read as cluster at offset 0, bounds at 8 and 20, and its leaf-face range
            // at 32 and 36; offset 4 is not read.
            bsp_.leaves_.push_back({f_.i32(at), f_.ivec(at + 8), f_.ivec(at + 20), f_.i32(at + 32), f_.i32(at + 36)});
        }
        for (size_t i = 0; i < f_.count(kLeafFaces, 4); ++i) bsp_.leafFaces_.push_back(f_.i32(f_.at(kLeafFaces, i, 4)));
        // The lump begins with the cluster count and bytes per row, followed by the rows; a lump
        // shorter than 8 bytes leaves visibility empty, so nothing is culled by cluster.
        if (f_.lengths[kVisibility] >= 8) {
            clusters_ = f_.i32(f_.offsets[kVisibility]);
            bsp_.clusterBytes_ = f_.i32(f_.offsets[kVisibility] + 4);
            bsp_.visibility_.assign(f_.bytes.begin() + std::ptrdiff_t(f_.offsets[kVisibility] + 8),
                                    f_.bytes.begin() + std::ptrdiff_t(f_.offsets[kVisibility] + f_.lengths[kVisibility]));
        }
    }

    // From node 0 every node is reached once (no cycles, no shared subtrees) within the
    // deepest tree allowed, and every child names a node or leaf that exists; each leaf's
    // faces lie inside the leaf faces and name faces; each cluster has its visibility row.
    bool treeValid() const {
        const auto& nodes = bsp_.nodes_;
        const auto& leaves = bsp_.leaves_;
        // A map with no nodes is valid only when it also has no leaves.
        if (nodes.empty()) return leaves.empty();
        std::vector<bool> reached(nodes.size());
        std::vector<std::pair<int32_t, int32_t>> stack{{0, 1}};  // node, depth
        while (!stack.empty()) {
            auto [index, depth] = stack.back();
            stack.pop_back();
            // Reaching a node twice means a cycle or a shared subtree; refusing it keeps every
            // later walk finite.
            if (reached[size_t(index)] || depth > kDeepestTree) return false;
            reached[size_t(index)] = true;
            for (int32_t child : nodes[size_t(index)].children) {
                // A negative child names leaf -child - 1, computed in 64 bits so that the lowest
                // int32_t cannot overflow.
                if (child >= int32_t(nodes.size()) || (child < 0 && -int64_t(child) - 1 >= int64_t(leaves.size())))
                    return false;
                if (child >= 0) stack.push_back({child, depth + 1});
            }
        }
        int64_t faces = int64_t(f_.count(kFaces, 104));
        for (const BSP::Leaf& leaf : leaves) {
            if (leaf.firstFace < 0 || leaf.faceCount < 0 ||
                int64_t(leaf.firstFace) + leaf.faceCount > int64_t(bsp_.leafFaces_.size()))
                return false;
            // A negative cluster is allowed, as visibleFaces skips such leaves.
            if (!bsp_.visibility_.empty() && leaf.cluster >= clusters_) return false;
        }
        for (int32_t face : bsp_.leafFaces_)
            if (face < 0 || face >= faces) return false;
        // All rows must fit in the data, and each row needs one bit per cluster: 10 clusters need
        // at least 2 bytes per row.
        return bsp_.visibility_.empty() ||
               (clusters_ >= 0 && bsp_.clusterBytes_ >= 0 &&
                int64_t(clusters_) * bsp_.clusterBytes_ <= int64_t(bsp_.visibility_.size()) &&
                int64_t(bsp_.clusterBytes_) * 8 >= clusters_);
    }

private:
    struct Tri {
        int32_t a, b, c;
    };

    // Each 3 x 3 block of the width x height control grid (inside the face's vertices), as
    // quadratic curves both ways.
    void tessellatePatch(int32_t first, int32_t width, int32_t height) {
        // Control point (x, y) is vertex first + y × width + x; faceSize ensured width × height ≤
        // count.
        auto control = [&](int32_t x, int32_t y) { return mapVertex(f_, f_.at(kVertices, size_t(first + y * width + x), 44)); };
        for (int32_t py = 0; py + 2 < height; py += 2) {
            // Neighbouring blocks share an edge of control points, so block corners step by 2:
            // width 5 gives px = 0 and 2.
            for (int32_t px = 0; px + 2 < width; px += 2) {
                int32_t base = int32_t(vertices_.size());
                for (int32_t j = 0; j <= kPatchSteps; ++j) {
                    float v = float(j) / kPatchSteps;
                    Vertex rows[3];
                    for (int r = 0; r < 3; ++r)
                        rows[r] = blend(control(px, py + r), control(px + 1, py + r), control(px + 2, py + r), v);
                    for (int32_t i = 0; i <= kPatchSteps; ++i) vertices_.push_back(blend(rows[0], rows[1], rows[2], float(i) / kPatchSteps));
                }
                // Vertex (i, j) at base + i·(steps + 1) + j.
                for (int32_t i = 0; i < kPatchSteps; ++i) {
                    for (int32_t j = 0; j < kPatchSteps; ++j) {
                        // b is the vertex one row on from a, and each quad between them is split
                        // into two triangles.
                        int32_t a = base + i * (kPatchSteps + 1) + j, b = a + kPatchSteps + 1;
                        triangles_.push_back({a, a + 1, b});
                        triangles_.push_back({a + 1, b + 1, b});
                    }
                }
            }
        }
    }

    BSP::FaceRange addToGroup(int32_t texture, int32_t lightmap) {
        BSP::FaceRange range;
        // A face with no triangles or more than 65,535 vertices is left with group -1.
        if (triangles_.empty() || vertices_.size() > size_t(kMostVertices)) return range;
        auto key = std::make_pair(texture, lightmap);
        auto found = groups_.find(key);
        MeshSurface* surface = found == groups_.end() ? nullptr : bsp_.geometry_.surfaces()[size_t(found->second)];
        // When adding the face would take a surface past 65,535 vertices, a new surface is
        // started. groups_ then points at the newest surface for the key, and groupKeys_ gets the
        // key again so refreshBrushes gives that surface the same texture and lightmap.
        if (!surface || surface->vertexCount() + int32_t(vertices_.size()) > kMostVertices) {
            surface = bsp_.geometry_.createSurface(Brush());
            groups_[key] = int32_t(bsp_.geometry_.surfaces().size()) - 1;
            bsp_.groupKeys_.push_back(key);
        }
        range.group = groups_[key];
        // The face's triangle indices are offset by the vertices already in the surface.
        int32_t base = surface->vertexCount();
        for (const Vertex& v : vertices_) surface->addVertex(v);
        range.firstTriangle = surface->triangleCount();
        for (const Tri& t : triangles_) surface->addTriangle(base + t.a, base + t.b, base + t.c);
        range.triangleCount = int32_t(triangles_.size());
        return range;
    }

    BSP& bsp_;
    const File& f_;
    std::vector<Vertex> vertices_;
    std::vector<Tri> triangles_;
    std::map<std::pair<int32_t, int32_t>, int32_t> groups_;
    int32_t clusters_ = 0;
};

bool BSP::load(const std::string& name, float gammaAdjust) {
    File file;
    if (!readFile(name, file)) return false;
    BSPReader reader(*this, file);
    reader.readTree();
    // The tree and the faces are validated before any texture or lightmap is loaded, so a refused
    // map loads no images.
    if (!reader.treeValid() || !reader.facesValid()) return false;
    size_t slash = name.find_last_of('/');
    // The folder keeps its trailing slash and is empty when the name has no slash.
    reader.readTextures(slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
    reader.readLightmaps(gammaAdjust);
    // Faces are read after textures and lightmaps because readFaces checks face texture and
    // lightmap numbers against those lists.
    reader.readFaces();
    // Brushes can be built only after the face groups exist.
    refreshBrushes();
    return true;
}

}  // namespace tarsk
