// A display of a given size without a window, its back buffer current, as the commands see it.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "runtime/graphics/display/display_modes.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"

namespace tarsk::bench {

// Writes the process-wide graphicsState (display, font and, through selectBuffer, the current
// buffer), so it should wrap one benchmark body at a time. Copying is deleted so that the host and
// display are freed exactly once.
struct DisplayStage {
    gxHost* host;
    gxDisplay* display;
    DisplayStage(int32_t width, int32_t height) {
        // Clearing DISPLAY before the host is created keeps it from finding an X server, so the
        // display comes up without a window.
        unsetenv("DISPLAY");
        host = gxHost::create(nullptr, "", nullptr);
        display = arenaNew<gxDisplay>(*host, kWindowed, width, height, gxPixelFormat::of(PixelLayout::kX8R8G8B8),
                                      int32_t(GRAPHICS_WINDOWED));
        graphicsState().display = display;
        graphicsState().font = display->defaultFont();
        selectBuffer(display->backCanvas());
    }
    ~DisplayStage() {
        // The shared pointers are cleared before the display is freed, so graphicsState never
        // points at freed memory.
        graphicsState().buffer = nullptr;
        graphicsState().display = nullptr;
        // The display was built on *host, so it goes first.
        arenaDelete(display);
        delete host;
    }
    DisplayStage(const DisplayStage&) = delete;
    DisplayStage& operator=(const DisplayStage&) = delete;
};

}  // namespace tarsk::bench
