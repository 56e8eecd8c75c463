// The dialog window: its canvas, and presentation through the window's own surface.
#include "runtime/multiplayer/dialog/dialog_window.h"

#include <SDL2/SDL.h>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/canvas/surface.h"
#include "runtime/host/message_box.h"

namespace tarsk {
namespace {

// Video counts as available when SDL video is already initialised; otherwise startVideo is tried
// and its result decides.
bool displayAvailable() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 || startVideo(); }

}  // namespace

std::unique_ptr<DialogWindow> DialogWindow::open(const std::string& title, int32_t width, int32_t height,
                                                 std::unique_ptr<DialogFace> face) {
    // Without a face or a display no window opens; the face's ownership moves into the dialog.
    if (!face || !displayAvailable()) return nullptr;
    std::unique_ptr<DialogWindow> dialog(new DialogWindow);
    dialog->face_ = std::move(face);
    // The canvas surface has the client size in X8R8G8B8, the layout present hands to SDL as
    // RGB888, so present can wrap these same pixels.
    std::shared_ptr<Surface> surface = Surface::make(width, height, gxPixelFormat::of(PixelLayout::kX8R8G8B8), false);
    dialog->canvas_ = std::make_unique<gxCanvas>(nullptr, std::move(surface), 0);
    dialog->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                       SDL_WINDOW_SHOWN);
    // Returning here destroys the partly built dialog; window_ is still null, so the destructor
    // destroys no window.
    if (!dialog->window_) return nullptr;
    dialog->windowId_ = SDL_GetWindowID(dialog->window_);
    return dialog;
}

DialogWindow::~DialogWindow() {
    if (window_) SDL_DestroyWindow(window_);
}

void DialogWindow::present() {
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) return;
    Surface& store = canvas_->currentSurface();
    // The canvas pixels are wrapped, not copied, in a temporary SDL surface with the store's
    // pitch; it is blitted to the window surface and freed before the window is updated.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(store.pixels(), store.width(), store.height(), 32,
                                                             store.pitch(), SDL_PIXELFORMAT_RGB888);
    if (!source) return;
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window_);
}

void DialogWindow::raise() {
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
}

}  // namespace tarsk
