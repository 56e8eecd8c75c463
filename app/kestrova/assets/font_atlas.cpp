/*
 * Renders Latin-1 characters 32 to 255 of a face with FreeType into one 256-pixel-wide greyscale
 * atlas and serialises it as the player's font table. A first pass measures each character and
 * places its cell left to right, wrapping to a new row one line height down. A second pass renders
 * the glyphs into those cells, then the per-character records and the atlas pixels are written.
 */
#include "font_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace kestrova::assets {
namespace {

constexpr int kFirstCode = 32, kLastCode = 255, kAtlasWidth = 256;

struct Cell {
    int width = 0, x = 0, y = 0;
};

int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

}  // namespace

Bytes fontTable(const std::string& facePath, int pixelSize) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library)) return {};
    if (FT_New_Face(library, facePath.c_str(), 0, &face) || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize))) {
        std::fprintf(stderr, "cannot read the font face %s\n", facePath.c_str());
        FT_Done_FreeType(library);
        return {};
    }
    int ascender = int(face->size->metrics.ascender >> 6);
    // Metrics are 26.6 fixed point; shifting by 6 drops the fraction.
    int lineHeight = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);

    // Cells: the advance plus the pixel the next character overlaps; codes without a
    // glyph (the Latin-1 controls) take the width of a blank.
    Cell cells[kLastCode + 1];
    int spaceWidth = 0, x = 0, y = 0;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(code));
        int advance = spaceWidth;
        // Adding 32 rounds the 26.6 advance to the nearest pixel: 600 gives 632 >> 6 = 9.
        if (glyph && !FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT)) advance = int((face->glyph->advance.x + 32) >> 6);
        // Code 32 comes first, so the blank width is known before any glyphless code uses it; with
        // no space glyph it stays 0 and those cells get width 2.
        if (code == kFirstCode) spaceWidth = advance;
        int width = std::max(advance, 1) + 1;
        // A cell that would pass the right edge starts the next row: at x 250 a width-10 cell
        // moves to x 0, one lineHeight lower.
        if (x + width > kAtlasWidth) {
            x = 0;
            y += lineHeight;
        }
        cells[code] = {width, x, y};
        x += width;
    }
    // Rounded up to a power of two: rows ending at 150 give a height of 256.
    int atlasHeight = nextPowerOfTwo(y + lineHeight);
    Bytes atlas(size_t(kAtlasWidth) * size_t(atlasHeight), 0);
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(code));
        if (!glyph || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER)) continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        // bitmap_left and bitmap_top place the bitmap from the pen at the cell's left edge on the
        // baseline, which lies ascender pixels below the cell's top.
        int left = cells[code].x + face->glyph->bitmap_left, top = cells[code].y + ascender - face->glyph->bitmap_top;
        for (int row = 0; row < int(bitmap.rows); ++row)
            for (int column = 0; column < int(bitmap.width); ++column) {
                int px = left + column, py = top + row;
                // A glyph stays inside its own cell.
                if (px < cells[code].x || px >= cells[code].x + cells[code].width || py < cells[code].y ||
                    py >= cells[code].y + lineHeight)
                    continue;
                atlas[size_t(py) * kAtlasWidth + size_t(px)] = bitmap.buffer[row * bitmap.pitch + column];
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    Bytes table;
    table.push_back(1);  // zoom
    // 224 records of 8 bytes follow the zoom byte, every height being the shared line height.
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        appendInt16(table, int16_t(cells[code].width));
        appendInt16(table, int16_t(lineHeight));
        appendInt16(table, int16_t(cells[code].x));
        appendInt16(table, int16_t(cells[code].y));
    }
    appendInt16(table, int16_t(kAtlasWidth));
    appendInt16(table, int16_t(atlasHeight));
    table.insert(table.end(), atlas.begin(), atlas.end());
    return table;
}

}  // namespace kestrova::assets
