// A top-level window of the runtime's own dialogs: a canvas drawn with the runtime's 2D
// drawing and its dialog face, shown in an SDL window of its own (no desktop toolkit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/multiplayer/dialog/dialog_face.h"

struct SDL_Window;

namespace tarsk {

class gxCanvas;

class DialogWindow {
public:
    // A window of that client size centred on the screen; nullptr when none can be opened.
    static std::unique_ptr<DialogWindow> open(const std::string& title, int32_t width, int32_t height,
                                              std::unique_ptr<DialogFace> face);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    gxCanvas& canvas() { return *canvas_; }
    SDL_Window* window() const { return window_; }
    uint32_t windowId() const { return windowId_; }
    int32_t fontHeight() const { return face_->height(); }

    void drawText(int32_t x, int32_t y, std::string_view text, uint32_t argb) { face_->draw(*canvas_, x, y, text, argb); }
    int32_t textWidth(std::string_view text) const { return face_->width(text); }
    // Shows the canvas in the window.
    void present();
    // Brings the window to the front with the keyboard focus.
    void raise();

private:
    DialogWindow() = default;

    SDL_Window* window_ = nullptr;
    uint32_t windowId_ = 0;
    std::unique_ptr<gxCanvas> canvas_;
    std::unique_ptr<DialogFace> face_;
};

}  // namespace tarsk
