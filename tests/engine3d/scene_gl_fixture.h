// A 64 x 48 display without a window with the GL scene open on it, 2D drawing into its
// back buffer; skipped where the machine has no GL context.
#pragma once

#include <gtest/gtest.h>

#include "runtime/engine3d/render/scene_context.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/graphics_state.h"
#include "tests/graphics/display_fixture.h"

namespace tarsk::test {

class SceneGlTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        if (HasFatalFailure()) return;
        if (!display_->glDevice()) GTEST_SKIP() << "no GL context on this machine";
        graphicsState().display = display_;
        openScene3D(*display_);
        selectBuffer(display_->backCanvas());
    }
    void TearDown() override {
        closeScene3D();
        for (auto release : graphicsState().beforeModeChange) release();
        graphicsState().buffer = nullptr;
        graphicsState().display = nullptr;
        DisplayTest::TearDown();
    }
};

}  // namespace tarsk::test
