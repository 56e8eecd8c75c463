// The dialogs' text face (see dialog_face.h).
#include "runtime/multiplayer/dialog/dialog_face.h"

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/text/ansi_characters.h"
#include "runtime/graphics/text/font_config.h"

namespace tarsk {

// Renders the family's regular face once for each byte from 32 to 255 into a 256-entry table
// indexed by byte; bytes below 32, and bytes unicodeOfAnsi maps to 0, keep a default Glyph.
std::unique_ptr<DialogFace> DialogFace::load(const std::string& family, int32_t cellHeight) {
    auto rasteriser = GlyphRasteriser::open(matchFace(family, false, false), cellHeight, false, false);
    if (!rasteriser) return nullptr;
    auto face = std::make_unique<DialogFace>();
    face->height_ = cellHeight;
    face->glyphs_.resize(256);
    for (uint32_t code = 32; code < 256; ++code)
        if (uint32_t character = unicodeOfAnsi(code)) face->glyphs_[code] = rasteriser->render(character);
    return face;
}

int32_t DialogFace::width(std::string_view text) const {
    int32_t width = 0;
    // Bytes are read as unsigned char, so bytes 128 to 255 index the table's upper half rather
    // than going negative.
    for (unsigned char code : text) width += glyphs_[code].advance;
    return width;
}

void DialogFace::draw(gxCanvas& canvas, int32_t x, int32_t y, std::string_view text, uint32_t argb) const {
    canvas.setInk(argb);
    for (unsigned char code : text) {
        const Glyph& glyph = glyphs_[code];
        // Ink is a row-major mask, width cells per row; each set cell becomes one dot offset by
        // left and top, and the pen then moves by advance.
        for (int32_t row = 0; row < glyph.rows; ++row)
            for (int32_t column = 0; column < glyph.width; ++column)
                if (glyph.ink[size_t(row) * glyph.width + column]) canvas.dot(x + glyph.left + column, y + glyph.top + row);
        x += glyph.advance;
    }
}

}  // namespace tarsk
