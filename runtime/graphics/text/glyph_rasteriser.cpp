/*
 * Opens a scalable face with FreeType, sized so that the face's ascent plus descent fill a cell
 * height exactly. It then renders single characters into one-byte-per-pixel ink maps placed
 * against the cell's top. Bold and slant are synthesised only when they are asked for and the face
 * file lacks them. The nested Face owns the FreeType face and closes it when the rasteriser goes.
 */
#include "runtime/graphics/text/glyph_rasteriser.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

namespace tarsk {
namespace {

// One FreeType library for the process, made on first use.
FT_Library library() {
    // The library is freed at process exit; a failed init leaves it null, and every open then
    // fails.
    static struct Holder {
        FT_Library lib = nullptr;
        Holder() {
            if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        }
        ~Holder() {
            if (lib) FT_Done_FreeType(lib);
        }
    } holder;
    return holder.lib;
}

}  // namespace

struct GlyphRasteriser::Face {
    FT_Face face = nullptr;
    bool emboldens = false, slants = false;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

GlyphRasteriser::GlyphRasteriser(std::unique_ptr<Face> face) : face_(std::move(face)) {}
GlyphRasteriser::~GlyphRasteriser() = default;

std::unique_ptr<GlyphRasteriser> GlyphRasteriser::open(const FaceFile& file, int32_t cellHeight, bool bold,
                                                       bool italic) {
    FT_Library lib = library();
    if (!lib || file.path.empty() || cellHeight < 1) return nullptr;
    auto face = std::make_unique<Face>();
    if (FT_New_Face(lib, file.path.c_str(), file.index, &face->face) != 0) {
        // Cleared so that ~Face does not close a face that was never made.
        face->face = nullptr;
        return nullptr;
    }
    FT_Face f = face->face;
    if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) return nullptr;
    // The cell spans the face's whole ascent and descent, as the system metrics give them.
    int32_t ascender = f->ascender, descender = -f->descender;
    // The OS/2 table's Windows ascent and descent are used when they are nonzero, since they cover
    // the tallest glyphs.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)); os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        ascender = os2->usWinAscent;
        descender = os2->usWinDescent;
    }
    if (ascender + descender <= 0) return nullptr;
    // For example, a 16-pixel cell, 2048 units per em and ascent plus descent of 2400 give
    // 16*2048/2400 ≈ 13.65 pixels per em. At 72 dpi a point is a pixel, so this sets about 874 in
    // 26.6 fixed point.
    double emPixels = double(cellHeight) * f->units_per_EM / double(ascender + descender);
    if (FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(emPixels * 64.0)), 72, 72) != 0) return nullptr;
    face->emboldens = bold && !file.bold;
    face->slants = italic && !file.italic;
    std::unique_ptr<GlyphRasteriser> r(new GlyphRasteriser(std::move(face)));
    // With an ascent of 1900 of those 2400 units, the baseline sits 16*1900/2400 ≈ 12.67 → 13 rows
    // below the cell top.
    r->ascent_ = int32_t(std::lround(double(cellHeight) * ascender / double(ascender + descender)));
    double scale = emPixels / f->units_per_EM;
    r->underlineRows_ = std::clamp<int32_t>(int32_t(std::lround(f->underline_thickness * scale)), 1, cellHeight);
    // underline_position is negative below the baseline, so subtracting it moves the line down.
    // The clamp keeps every underline row inside the cell.
    r->underlineTop_ = std::clamp<int32_t>(r->ascent_ - int32_t(std::lround(f->underline_position * scale)), 0,
                                           cellHeight - r->underlineRows_);
    return r;
}

Glyph GlyphRasteriser::render(uint32_t character) const {
    Glyph glyph;
    FT_Face f = face_->face;
    // Character 0 and unmapped characters both get glyph index 0, the face's missing-glyph shape.
    FT_UInt index = character ? FT_Get_Char_Index(f, character) : 0;
    if (FT_Load_Glyph(f, index, FT_LOAD_TARGET_MONO) != 0) return glyph;
    FT_GlyphSlot slot = f->glyph;
    if (face_->emboldens) FT_GlyphSlot_Embolden(slot);
    if (face_->slants) FT_GlyphSlot_Oblique(slot);
    // The advance is in 26.6 units and +32 rounds it to the nearest pixel: 600 gives 632>>6 = 9.
    glyph.advance = int32_t((slot->advance.x + 32) >> 6);
    // A render failure still returns the advance, with no ink.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    // bitmap_top counts rows above the baseline, so this turns it into rows below the cell top.
    glyph.top = ascent_ - slot->bitmap_top;
    glyph.width = int32_t(bitmap.width);
    glyph.rows = int32_t(bitmap.rows);
    glyph.ink.assign(size_t(glyph.width) * size_t(glyph.rows), 0);
    for (int32_t y = 0; y < glyph.rows; ++y) {
        // Rows step by pitch, which can be wider than width/8 bytes. Pixels are packed eight per
        // byte, most significant bit first.
        const uint8_t* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        for (int32_t x = 0; x < glyph.width; ++x)
            glyph.ink[size_t(y) * glyph.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return glyph;
}

}  // namespace tarsk
