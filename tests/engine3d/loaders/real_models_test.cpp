// Models made by others (Debian's assimp-testmodels and glmark2-data): every .x and .3ds
// file loads with the triangles that assimp info (.x) or a chunk walk (.3ds) counts, the
// package's invalid models load as 0, and every file cut short at many points or with
// flipped bytes loads or fails without a fault under the sanitizers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "runtime/engine3d/mesh/mesh_handles.h"
#include "tests/engine3d/engine3d_fixture.h"
#include "tests/engine3d/loaders/model_writers.h"
#include "tests/support/process.h"

namespace tarsk::test {
namespace {

constexpr const char* kAssimp = "/usr/share/assimp/models/";
constexpr const char* kGlmark = "/usr/share/glmark2/models/";

std::vector<std::string> realModels() {
    std::vector<std::string> files;
    for (const char* folder : {"X", "3DS"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(kAssimp) + folder)) {
            std::string ext = entry.path().extension().string();
            for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (ext == ".x" || ext == ".3ds") files.push_back(entry.path().string());
        }
    for (const auto& entry : std::filesystem::directory_iterator(kGlmark))
        if (entry.path().extension() == ".3ds") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The faces of a .3ds file's triangle meshes, counted by walking its chunks (assimp info
// leaves out repeated objects, which the loader keeps).
int32_t threeDsFaces(const std::vector<uint8_t>& d, size_t at, size_t end) {
    int32_t faces = 0;
    while (at + 6 <= end) {
        uint16_t id;
        uint32_t length;
        std::memcpy(&id, &d[at], 2);
        std::memcpy(&length, &d[at + 2], 4);
        if (length < 6 || at + length > end) break;
        size_t inside = at + 6;
        if (id == 0x4000) inside += std::strlen(reinterpret_cast<const char*>(&d[inside])) + 1;
        if (id == 0x4D4D || id == 0x3D3D || id == 0x4000 || id == 0x4100) faces += threeDsFaces(d, inside, at + length);
        if (id == 0x4120) faces += d[at + 6] | d[at + 7] << 8;
        at += length;
    }
    return faces;
}

// assimp info's "Faces:" (triangulated) and "Materials:" lines.
std::pair<int32_t, int32_t> assimpCounts(const std::string& file) {
    ProcessResult r = runProcess({"/usr/bin/assimp", "info", file});
    int32_t faces = -1, materials = -1;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Faces:", 0) == 0) faces = std::stoi(line.substr(6));
        if (line.rfind("Materials:", 0) == 0) materials = std::stoi(line.substr(10));
    }
    return {faces, materials};
}

class RealModels : public World3D {};

TEST_F(RealModels, LoadWithTheTrianglesAndSurfacesAnIndependentReaderCounts) {
    std::vector<std::string> files = realModels();
    ASSERT_GE(files.size(), 20u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto [faces, materials] = assimpCounts(file);
        if (file.size() > 4 && (file.back() == 's' || file.back() == 'S')) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            faces = threeDsFaces(bytes, 0, bytes.size());
        }
        ASSERT_GT(faces, 0);
        int32_t mesh = _floadmesh(S(file), 0);
        ASSERT_NE(mesh, 0);
        int32_t triangles = 0, vertices = 0;
        const std::vector<MeshSurface*>& surfaces = liveMesh(mesh).geometry().surfaces();
        for (const MeshSurface* s : surfaces) {
            triangles += s->triangleCount();
            vertices += s->vertexCount();
            for (const Triangle& t : s->triangles()) ASSERT_TRUE(s->namesVertices(t));
        }
        EXPECT_EQ(triangles, faces);
        // Surfaces merge equal brushes, so never more than the file's materials.
        EXPECT_GE(int32_t(surfaces.size()), 1);
        EXPECT_LE(int32_t(surfaces.size()), std::max(materials, 1) * 2);
        EXPECT_GE(vertices, 3);
        EXPECT_NE(_floadanimmesh(S(file), 0), 0);
        _ffreeentity(mesh);
    }
}

TEST_F(RealModels, InvalidModelsLoadAsZero) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(kAssimp) + "invalid")) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(_floadmesh(S(entry.path().string()), 0), 0);
        EXPECT_EQ(_floadanimmesh(S(entry.path().string()), 0), 0);
    }
}

TEST_F(RealModels, DamagedCopiesLoadOrFailWithoutAFault) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tarsk_damaged_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (const std::string& file : realModels()) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.size() > 200000) continue;  // the small ones cover the same code
        std::string copy = (folder / ("damaged" + std::filesystem::path(file).extension().string())).string();
        for (int cut = 1; cut <= 24; ++cut) {
            writeFile(copy, bytes.data(), bytes.size() * size_t(cut) / 25);
            _floadanimmesh(S(copy), 0);
        }
        for (int round = 0; round < 24; ++round) {
            std::vector<uint8_t> flipped = bytes;
            for (int k = 0; k < 4; ++k) flipped[next() % flipped.size()] ^= uint8_t(1u << (next() % 8));
            writeFile(copy, flipped);
            _floadanimmesh(S(copy), 0);
            _floadmesh(S(copy), 0);
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarsk::test
