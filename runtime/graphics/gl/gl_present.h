// Shows the front buffer in the window: its texture drawn into a rectangle of the client
// area, stretched and through the gamma ramps, or, when neither is needed, a copy of its
// framebuffer (one blit, cheaper than a full-window textured quad on a software rasteriser).
#pragma once

#include <cstdint>

namespace tarsk {

struct PresentArea {
    int32_t clientWidth, clientHeight;  // the window's client area
    int32_t x, y, width, height;        // where the picture goes, from the top left
    float sourceWidth, sourceHeight;    // part of the texture shown, 0..1 from the top left
};

class WindowPresenter {
public:
    WindowPresenter();
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    bool valid() const { return program_ != 0; }
    // ramps: red, green and blue tables of 256 entries each, or nullptr for none.
    void draw(uint32_t texture, const PresentArea& area, const uint16_t* ramps);
    // A 1:1 copy of the framebuffer's top-left area.width x area.height pixels (rows from the
    // top, as canvases keep them) to the area; the rest of the client area is cleared.
    void copy(uint32_t framebuffer, const PresentArea& area);

private:
    uint32_t program_ = 0, vertexArray_ = 0, gammaTexture_ = 0;
    int32_t sourceSizeAt_ = -1, useGammaAt_ = -1;
};

}  // namespace tarsk
