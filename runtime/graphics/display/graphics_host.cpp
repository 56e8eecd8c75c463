/*
 * Opens and closes the host's single graphics display, windowed or full screen, over the host's
 * SDL window. enterGraphics picks a path from the flags. Each path checks the size, reshapes the
 * window, allocates the gxDisplay in the arena and records its kind, size and suspend policy on
 * the host. Going full screen saves the window's position, size and borders, and leaveGraphics
 * puts them back. While a display is open, enterGraphics returns null until leaveGraphics is
 * called with that same display.
 */
#include "runtime/graphics/display/graphics_host.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "runtime/graphics/display/gx_display.h"
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"

namespace tarsk {
namespace {

// Any depth other than 16 or 24 gets the 32-bit XRGB layout.
gxPixelFormat formatForDepth(int32_t depth) {
    switch (depth) {
        case 16: return gxPixelFormat::of(PixelLayout::kR5G6B5);
        case 24: return gxPixelFormat::of(PixelLayout::kR8G8B8);
        default: return gxPixelFormat::of(PixelLayout::kX8R8G8B8);
    }
}

SDL_Rect screenBounds(SDL_Window* window) {
    SDL_Rect bounds{0, 0, 0, 0};
    // With no window, or a screen that cannot be found, the bounds are all zero, and the window is
    // then centred around the origin.
    int screen = window ? SDL_GetWindowDisplayIndex(window) : -1;
    if (screen < 0 || SDL_GetDisplayBounds(screen, &bounds) != 0) bounds = {0, 0, 0, 0};
    return bounds;
}

}  // namespace

GraphicsHost::GraphicsHost(gxHost& host) : host_(host), drivers_(enumerateDrivers()) {}

// Closes any display still open; leaveGraphics ignores null.
GraphicsHost::~GraphicsHost() { leaveGraphics(display_); }

int32_t GraphicsHost::driverCount() {
    // The first call lists the drivers again, so the count reflects the platform at that moment;
    // later calls reuse that list.
    if (!enumeratedAll_) {
        enumeratedAll_ = true;
        drivers_ = enumerateDrivers();
    }
    return int32_t(drivers_.size());
}

bool GraphicsHost::desktop3DCapable() const {
    // drivers_ always has at least one entry, because enumerateDrivers adds an offscreen driver
    // when it finds none.
    const std::vector<int32_t>& depths = drivers_[0].renderDepths;
    return std::find(depths.begin(), depths.end(), kDesktopDepth) != depths.end();
}

int32_t GraphicsHost::chooseFullScreenDepth(const gxDriver& driver, int32_t width, int32_t height, bool graphics3D) {
    // For 3D only the deepest render depth the driver has is tried. If the size is missing at that
    // depth, the result is 0 without trying shallower depths.
    if (graphics3D) {
        for (int32_t depth : {32, 24, 16})
            if (std::find(driver.renderDepths.begin(), driver.renderDepths.end(), depth) != driver.renderDepths.end())
                return driver.hasMode(width, height, depth) ? depth : 0;
        return 0;
    }
    // Every depth that can be set scores all four blit capabilities, so the first wins.
    for (int32_t depth : {16, 24, 32})
        if (driver.hasMode(width, height, depth)) return depth;
    // A result of 0 means no depth fits, and openFullScreen then refuses.
    return 0;
}

gxDisplay* GraphicsHost::enterGraphics(int32_t width, int32_t height, int32_t depth, int32_t driver, int32_t flags,
                                       bool showAtFirstPump) {
    // A second open returns null and leaves the current display untouched.
    if (display_) return nullptr;
    gxDisplay* display = (flags & GRAPHICS_WINDOWED) ? openWindowed(width, height, flags, showAtFirstPump)
                                                     : openFullScreen(width, height, depth, driver, flags);
    // This runs whether or not the open succeeded.
    host_.graphicsLost = false;
    return display;
}

gxDisplay* GraphicsHost::openWindowed(int32_t width, int32_t height, int32_t flags, bool showAtFirstPump) {
    // A window may be up to four times the first driver's desktop on each side: a 1920 x 1080
    // desktop allows up to 7680 x 4320.
    if (width <= 0 || height <= 0 || width > drivers_[0].desktopWidth * 4 || height > drivers_[0].desktopHeight * 4)
        return nullptr;
    DisplayKind kind = (flags & GRAPHICS_SCALED) ? kScaledWindow : kWindowed;
    if (SDL_Window* window = host_.window()) {
        // A scaled window keeps the size it is shown at; a hidden one opens at the mode's size.
        int placeWidth = width, placeHeight = height;
        if (kind == kScaledWindow && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
            SDL_GetWindowSize(window, &placeWidth, &placeHeight);
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowResizable(window, kind == kScaledWindow ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowSize(window, placeWidth, placeHeight);
        SDL_Rect screen = screenBounds(window);
        // The vertical offset is clamped at 0, so a window taller than the screen starts at the
        // screen's top. Horizontally it may start left of the screen.
        SDL_SetWindowPosition(window, screen.x + (screen.w - placeWidth) / 2,
                              screen.y + std::max((screen.h - placeHeight) / 2, 0));
        if (showAtFirstPump)
            host_.showWindowAtFirstPump();
        else
            SDL_ShowWindow(window);
    }
    // A window always uses the 32-bit desktop format, whatever depth was asked for.
    auto* display = arenaNew<gxDisplay>(host_, kind, width, height, formatForDepth(kDesktopDepth), flags);
    display_ = display;
    host_.setDisplay(display);
    host_.displayKind = kind;
    host_.graphicsWidth = width;
    host_.graphicsHeight = height;
    host_.suspendWhileInactive = (flags & GRAPHICS_AUTOSUSPEND) != 0;
    // Reapplies the current pointer visibility now that the display has changed.
    host_.setPointerVisible(host_.pointerVisible());
    return display;
}

gxDisplay* GraphicsHost::openFullScreen(int32_t width, int32_t height, int32_t depth, int32_t driverIndex,
                                        int32_t flags) {
    if (driverIndex < 0 || driverIndex >= int32_t(drivers_.size())) return nullptr;
    const gxDriver& driver = drivers_[size_t(driverIndex)];
    // A depth of 0 asks for the best depth the driver offers at this size.
    if (depth == 0) depth = chooseFullScreenDepth(driver, width, height, flags & GRAPHICS_3D);
    if (depth == 0 || !driver.hasMode(width, height, depth)) return nullptr;
    if (SDL_Window* window = host_.window()) {
        SavedWindow& saved = savedWindow_;
        // The window's shape is saved before it is reshaped, so leaveGraphics can restore it.
        saved.saved = true;
        SDL_GetWindowPosition(window, &saved.x, &saved.y);
        SDL_GetWindowSize(window, &saved.width, &saved.height);
        Uint32 windowFlags = SDL_GetWindowFlags(window);
        saved.bordered = !(windowFlags & SDL_WINDOW_BORDERLESS);
        saved.resizable = windowFlags & SDL_WINDOW_RESIZABLE;
        // Full screen is a borderless window covering the driver's screen.
        SDL_Rect screen{0, 0, driver.desktopWidth, driver.desktopHeight};
        // The rectangle starts as the driver's desktop at the origin; the platform's bounds for
        // driver.screen then give the placement.
        SDL_GetDisplayBounds(driver.screen, &screen);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowResizable(window, SDL_FALSE);
        SDL_SetWindowPosition(window, screen.x, screen.y);
        SDL_SetWindowSize(window, screen.w, screen.h);
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
    }
    auto* display = arenaNew<gxDisplay>(host_, kFullScreen, width, height, formatForDepth(depth), flags);
    display_ = display;
    host_.setDisplay(display);
    host_.displayKind = kFullScreen;
    host_.graphicsWidth = width;
    host_.graphicsHeight = height;
    // Full screen always suspends while inactive, whether or not GRAPHICS_AUTOSUSPEND is set.
    host_.suspendWhileInactive = true;
    host_.setPointerVisible(host_.pointerVisible());
    // Puts the pointer at the top-left corner and reapplies the host's exclusive-input setting for
    // the new display.
    host_.movePointer(0, 0);
    host_.setExclusiveInput(host_.exclusiveInput);
    return display;
}

void GraphicsHost::leaveGraphics(gxDisplay* display) {
    // Ignores null and any display other than the one that is open.
    if (!display || display != display_) return;
    DisplayKind kind = display->kind();
    // The host stops referring to the display before it is freed.
    host_.setDisplay(nullptr);
    arenaDelete(display);
    display_ = nullptr;
    host_.displayKind = kNoDisplay;
    host_.graphicsWidth = host_.graphicsHeight = 0;
    host_.suspendWhileInactive = false;
    SDL_Window* window = host_.window();
    // The window is restored only after full screen, and only once for each save.
    if (kind == kFullScreen && window && savedWindow_.saved) {
        SDL_SetWindowBordered(window, savedWindow_.bordered ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(window, savedWindow_.resizable ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowSize(window, savedWindow_.width, savedWindow_.height);
        SDL_SetWindowPosition(window, savedWindow_.x, savedWindow_.y);
        savedWindow_.saved = false;
    }
    host_.setPointerVisible(host_.pointerVisible());
}

}  // namespace tarsk
