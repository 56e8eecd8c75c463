// The fixture of the entity-kind tests: the GL scene of a 64 x 48 display without a
// window, RenderWorld into its back buffer, debug checks on, and pictures written into a
// scratch folder through the image library.
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/engine3d/render/scene_context.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/graphics_state.h"
#include "tests/engine3d/engine3d_fixture.h"
#include "tests/engine3d/scene_gl_fixture.h"

namespace tarsk::test {

class EntitiesGl : public SceneGlTest {
protected:
    void SetUp() override {
        SceneGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        debugChecks = true;
        folder_ = std::filesystem::temp_directory_path() / ("tarsk_entities_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        debugChecks = false;
        SceneGlTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    World& world() { return *currentWorld(); }
    // A camera over the whole display with a black clear colour.
    int32_t camera() {
        int32_t c = _fcreatecamera(0);
        _fcameraviewport(c, 0, 0, 64, 48);
        _fcameraclscolor(c, 0, 0, 0);
        return c;
    }
    uint32_t pixel(int x, int y) { return display_->backCanvas()->peekPixel(x, y) & 0xFFFFFFu; }
    // A picture of width x height whose RGB colour at (x, y) is colour(x, y).
    std::string writePicture(const std::string& name, int width, int height,
                             const std::function<uint32_t(int, int)>& colour) {
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
        for (int y = 0; y < height; ++y) {
            BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
            for (int x = 0; x < width; ++x) {
                uint32_t c = colour(x, y);
                row[x * 3 + FI_RGBA_RED] = BYTE(c >> 16);
                row[x * 3 + FI_RGBA_GREEN] = BYTE(c >> 8);
                row[x * 3 + FI_RGBA_BLUE] = BYTE(c);
            }
        }
        std::string file = (folder_ / name).string();
        EXPECT_TRUE(FreeImage_Save(FIF_PNG, bitmap, file.c_str(), 0));
        FreeImage_Unload(bitmap);
        return file;
    }

    std::filesystem::path folder_;
};

}  // namespace tarsk::test
