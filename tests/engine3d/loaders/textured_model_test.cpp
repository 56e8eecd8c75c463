// A textured model made by others, drawn through the GL scene: its brushes hold the
// textures found beside the model, and the picture shows them (when TARSK_SCREENSHOT_DIR
// is set, the frame is also saved there as textured_model.png for a person to look at).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "runtime/engine3d/mesh/mesh_handles.h"
#include "tests/engine3d/entities/entities_fixture.h"

namespace tarsk::test {
namespace {

class TexturedModel : public EntitiesGl {};

TEST_F(TexturedModel, DrawsWithTheTexturesFoundBesideTheModel) {
    int32_t cam = camera();
    int32_t cube = _floadmesh(S("/usr/share/assimp/models/X/kwxport_test_cubewithvcolors.x"), 0);
    ASSERT_NE(cube, 0);
    int32_t textured = 0;
    for (const MeshSurface* s : liveMesh(cube).geometry().surfaces()) textured += s->brush().texture(0) != nullptr;
    EXPECT_EQ(textured, 3);
    _ffitmesh(cube, -1, -1, -1, 2, 2, 2, 1);
    _fpositionentity(cube, 0, 0, 3.5f, 0);
    _fturnentity(cube, 30, 40, 0, 0);
    _fambientlight(255, 255, 255);
    _frenderworld(1);
    std::set<uint32_t> colours;
    for (int y = 8; y < 40; ++y)
        for (int x = 16; x < 48; ++x) colours.insert(pixel(x, y));
    EXPECT_GT(colours.size(), 40u);  // texture detail, not flat faces
    if (const char* dir = std::getenv("TARSK_SCREENSHOT_DIR"))
        writePicture("textured_model.png", 64, 48, [&](int x, int y) { return pixel(x, y); }),
            std::filesystem::copy_file(folder_ / "textured_model.png", std::string(dir) + "/textured_model.png",
                                       std::filesystem::copy_options::overwrite_existing);
    (void)cam;
}

}  // namespace
}  // namespace tarsk::test
