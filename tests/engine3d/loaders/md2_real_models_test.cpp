// MD2 models made by others (Debian's assimp-testmodels): each loads with the frame,
// file vertex and triangle counts of its header, its table normals agree with the
// normals of its own surface (which only the right table order gives), its vertices move
// between two times, and copies cut short or with flipped bytes load or fail without a
// fault under the sanitizers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/engine3d/animation/md2_animation.h"
#include "runtime/engine3d/entities/md2.h"
#include "runtime/engine3d/loaders/md2_reader.h"
#include "runtime/engine3d/world/update_world.h"
#include "runtime/engine3d/world/world.h"
#include "tests/engine3d/engine3d_fixture.h"

namespace tarsk::test {
namespace {

using math3d::Vec3;

const char* const kModels[] = {"/usr/share/assimp/models/MD2/faerie.md2", "/usr/share/assimp/models/MD2/sydney.md2"};

std::vector<uint8_t> bytesOf(const char* file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int32_t headerField(const std::vector<uint8_t>& bytes, size_t at) {
    int32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

using Md2RealModels = World3D;

TEST_F(Md2RealModels, LoadWithTheHeaderCountsAndAnimate) {
    for (const char* file : kModels) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = bytesOf(file);
        ASSERT_GT(bytes.size(), 68u);
        int32_t handle = _floadmd2(S(file), 0);
        ASSERT_NE(handle, 0);
        MD2& model = *liveEntity(handle)->asModel()->asMD2();
        const MD2Data& d = model.data();
        EXPECT_EQ(_fmd2animlength(handle), headerField(bytes, 40));
        EXPECT_EQ(d.fileVertexCount, headerField(bytes, 24));
        EXPECT_EQ(d.triangleCount(), headerField(bytes, 32));
        EXPECT_GE(d.vertexCount(), d.fileVertexCount);
        // Frame 0, then 2.5 frames later: vertices moved.
        _fanimatemd2(handle, 1, 1, 0, 9999, 0);
        updateWorld(*currentWorld(), 0);
        std::vector<DriverVertex> before = model.pose();
        updateWorld(*currentWorld(), 2.5f);
        EXPECT_EQ(_fmd2animtime(handle), 2.5f);
        const std::vector<DriverVertex>& after = model.pose();
        size_t moved = 0;
        for (size_t i = 0; i < after.size(); ++i) moved += math3d::length(after[i].position - before[i].position) > 0.01f;
        EXPECT_GT(moved, after.size() / 2);
    }
}

// Per frame, each file vertex's table normal against the sum of the face normals around
// it (engine winding: clockwise seen from the front, so the face normal is (b − a) × (c − a)).
TEST(Md2RealModelNormals, TableNormalsFollowTheSurface) {
    for (const char* file : kModels) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = bytesOf(file);
        MD2Data d;
        ASSERT_TRUE(readMD2(bytes.data(), bytes.size(), d));
        double sum = 0;
        size_t count = 0;
        for (int32_t f = 0; f < d.frameCount(); f += 10) {
            const MD2Data::Frame& frame = d.frames[size_t(f)];
            const MD2Data::Packed* v = d.frameVertices(f);
            auto at = [&](uint16_t modelVertex) {
                const MD2Data::Packed& p = v[d.sources[modelVertex]];
                return Vec3{p.x * frame.scale.x + frame.translation.x, p.y * frame.scale.y + frame.translation.y,
                            p.z * frame.scale.z + frame.translation.z};
            };
            std::vector<Vec3> surface(size_t(d.fileVertexCount));
            for (size_t t = 0; t < d.triangles.size(); t += 3) {
                Vec3 a = at(d.triangles[t]), b = at(d.triangles[t + 1]), c = at(d.triangles[t + 2]);
                Vec3 n = math3d::cross(b - a, c - a);
                for (size_t k = 0; k < 3; ++k) {
                    Vec3& s = surface[d.sources[d.triangles[t + k]]];
                    s = s + n;
                }
            }
            for (int32_t i = 0; i < d.fileVertexCount; ++i) {
                if (math3d::length(surface[size_t(i)]) == 0) continue;
                sum += math3d::dot(math3d::normalized(surface[size_t(i)]), md2Normal(v[i].normal));
                ++count;
            }
        }
        ASSERT_GT(count, 0u);
        EXPECT_GT(sum / double(count), 0.9);
    }
}

// Cut short at many points, or with bytes flipped across the file.
TEST_F(Md2RealModels, DamagedCopiesLoadOrFailCleanly) {
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("tarsk_md2_real_" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    std::string copy = (scratch / "copy.md2").string();
    auto loadCopy = [&](const std::vector<uint8_t>& bytes) {
        std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        int32_t handle = _floadmd2(S(copy), 0);
        if (handle) {
            _fanimatemd2(handle, 2, 3.7f, 0, 9999, 0);
            updateWorld(*currentWorld(), 11);
            liveEntity(handle)->asModel()->asMD2()->pose();
            _ffreeentity(handle);
        }
        return handle;
    };
    std::vector<uint8_t> bytes = bytesOf(kModels[1]);
    // The frames end before the GL commands, which are not read.
    size_t framesEnd = size_t(headerField(bytes, 56)) + size_t(headerField(bytes, 40)) * size_t(headerField(bytes, 16));
    for (size_t i = 1; i < 48; ++i) {
        size_t cut = bytes.size() * i / 48;
        EXPECT_EQ(loadCopy({bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)}) != 0, cut >= framesEnd) << cut;
    }
    for (size_t at = 0; at < bytes.size(); at += bytes.size() / 61 + 1) {
        std::vector<uint8_t> flipped = bytes;
        for (size_t k = at; k < std::min(at + 8, flipped.size()); ++k) flipped[k] ^= 0xA5;
        loadCopy(flipped);
    }
    std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace tarsk::test
