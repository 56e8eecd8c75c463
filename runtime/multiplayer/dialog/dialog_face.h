// The text face of the runtime's dialogs: the glyphs of the bytes 32 ... 255 (Windows-1252)
// at one cell height, rasterised once, measured and drawn on a canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/graphics/text/glyph_rasteriser.h"

namespace tarsk {

class gxCanvas;

class DialogFace {
public:
    // nullptr when the family resolves to no usable face.
    static std::unique_ptr<DialogFace> load(const std::string& family, int32_t cellHeight);

    int32_t height() const { return height_; }
    int32_t width(std::string_view text) const;
    // Draws transparently with the cell's top-left at x, y, within the canvas viewport.
    void draw(gxCanvas& canvas, int32_t x, int32_t y, std::string_view text, uint32_t argb) const;

private:
    int32_t height_ = 0;
    std::vector<Glyph> glyphs_;  // by byte; control bytes have none
};

}  // namespace tarsk
