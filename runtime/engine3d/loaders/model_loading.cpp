// Dispatch of a model load and the collapse of LoadMesh.
#include "runtime/engine3d/loaders/model_loading.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/engine3d/loaders/mesh_builder.h"
#include "runtime/engine3d/loaders/model_build.h"
#include "runtime/engine3d/mesh/mesh_editing.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/engine3d/texture/texture_names.h"
#include "runtime/engine3d/world/world.h"

namespace tarsk {

// Reads to the end of the file. Reaching EOF is expected; only a bad stream counts as failure.
bool readFileBytes(const std::string& file, std::vector<uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

namespace {

// Sets the texture path to the file's folder, and back to empty when it ends.
struct TexturePathOfFile {
    // If the path cannot be made absolute, the texture path is empty. Otherwise it is the file's
    // folder with a trailing slash.
    explicit TexturePathOfFile(const std::string& file) {
        std::error_code error;
        std::filesystem::path full = std::filesystem::absolute(file, error);
        setTexturePath(error ? std::string() : full.parent_path().string() + "/");
    }
    ~TexturePathOfFile() { setTexturePath(""); }
};

}  // namespace

// The extension is matched without regard to case, so MODEL.X reads as x. Each extension takes its
// own loader matrix from the world, and the .t3d reader takes neither the mapping nor the flags.
Entity* loadModel(World& world, const std::string& file, int32_t flags) {
    std::string lower = lowerCased(file);
    size_t dot = lower.rfind('.');
    if (dot == std::string::npos) return nullptr;
    std::string extension = lower.substr(dot + 1);
    if (extension != "x" && extension != "3ds" && extension != "t3d") return nullptr;
    LoaderMapping mapping(world.loaderMatrices[extension]);
    // Made before the read and kept until return, so textures loaded while building resolve
    // against the model's folder. The path is cleared on every return path.
    TexturePathOfFile texturePath(file);
    std::vector<uint8_t> bytes;
    if (!readFileBytes(file, bytes)) return nullptr;
    ModelFile model;
    bool read = extension == "x"     ? readXModel(bytes.data(), bytes.size(), mapping, flags, model)
                : extension == "3ds" ? read3dsModel(bytes.data(), bytes.size(), mapping, flags, model)
                                     : readT3dModel(bytes.data(), bytes.size(), model);
    // The model data is only a step on the way: it is dropped once the entities are built.
    return read ? buildModel(model, world) : nullptr;
}

// Visits the subtree children before parents. Each mesh's geometry is moved by its world transform
// and merged into one new mesh, then the whole subtree is destroyed.
Entity* collapseModel(World& world, Entity* root) {
    Mesh* result = new Mesh(world);
    // Post-order, siblings in list order.
    std::vector<Entity*> postOrder;
    // A stack of (entity, expanded) pairs. A first visit pushes the entity back as expanded and
    // then its children in reverse. For root with children A and B, this emits A, B, root.
    std::vector<std::pair<Entity*, bool>> pending{{root, false}};
    while (!pending.empty()) {
        auto [e, expanded] = pending.back();
        pending.pop_back();
        if (expanded) {
            postOrder.push_back(e);
            continue;
        }
        pending.push_back({e, true});
        std::vector<Entity*> children;
        for (Entity* c = e->firstChild(); c; c = c->nextSibling()) children.push_back(c);
        for (auto c = children.rbegin(); c != children.rend(); ++c) pending.push_back({*c, false});
    }
    for (Entity* e : postOrder) {
        Mesh* mesh = e->asModel() ? e->asModel()->asMesh() : nullptr;
        if (!mesh) continue;
        const math3d::Transform& world = e->worldTransform();
        // The source geometry is changed in place. Its entity is destroyed after the loop, so
        // nothing that is kept sees the change.
        transformMesh(mesh->geometry(), world.m, world.t);
        mergeGeometry(mesh->geometry(), result->geometry());
    }
    destroySubtree(root);
    return result;
}

}  // namespace tarsk
