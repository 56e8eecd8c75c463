/*
 * Turns one face into a bitmap font for bytes 30 to 255 by rasterising each glyph twice through
 * GlyphRasteriser. The first pass sizes each cell and lays the cells out left to right, wrapping
 * at the front canvas's width. The second pass pokes white ink into a strip canvas at those
 * places. The strip's position and width tables, filled last, drive drawing. render fills a
 * scratch canvas with the colour, copies each character's cell from the strip over it, and then
 * copies the scratch onto the target.
 */
#include "runtime/graphics/text/gx_font.h"

#include <algorithm>
#include <cmath>

#include "runtime/graphics/text/ansi_characters.h"
#include "runtime/graphics/text/glyph_rasteriser.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/host/arena.h"

namespace tarsk {
namespace {

// This is the half-open range of bytes with glyphs, so cells holds 256 - 30 = 226 entries, indexed
// by code - kFirstChar, in the same order as the font's tables.
constexpr uint32_t kFirstChar = 30, kEndChar = 256;
// An ink whose RGB part is zero would match the scratch canvas's transparent colour, so it is
// replaced by this one.
constexpr uint32_t kBlackStandIn = 0x000010;

// Taller fonts would need a strip beyond the largest canvas side at any display width.
constexpr int32_t kLargestHeight = 1024;

// Where one character sits in the strip, and how far its glyph is moved inside that cell.
struct Cell {
    int32_t shift = 0;  // columns the glyph moves right so its leading bearing fits the cell
    int32_t width = 0;  // the cell: advance plus what the bearings overhang
    int32_t x = 0, y = 0;
};

}  // namespace

gxFont::gxFont(gxDisplay& display, gxCanvas* strip, gxCanvas* scratch, int32_t width, int32_t height)
    : display_(display), strip_(strip), scratch_(scratch), width_(width), height_(height) {}

gxFont::~gxFont() {
    display_.dropCanvas(scratch_);
    display_.dropCanvas(strip_);
}

gxFont* gxFont::make(gxDisplay& display, const std::string& faceFile, int32_t faceIndex, bool faceBold,
                     bool faceItalic, int32_t height, int32_t style) {
    // Heights outside 1 to 1024 give nullptr before any face is opened.
    if (height < 1 || height > kLargestHeight) return nullptr;
    auto rasteriser = GlyphRasteriser::open(FaceFile{faceFile, faceIndex, faceBold, faceItalic}, height,
                                            style & kFontBold, style & kFontItalic);
    if (!rasteriser) return nullptr;
    // Strip rows wrap at this width, and the scratch canvas starts this wide.
    int32_t rowLimit = display.frontCanvas()->width();
    std::vector<Cell> cells(kEndChar - kFirstChar);
    int32_t x = 0, y = 0, stripWidth = 0, widest = 0;
    for (uint32_t code = kFirstChar; code < kEndChar; ++code) {
        // Measured here and rendered again below, so one glyph's pixels are held at a time.
        Cell& cell = cells[code - kFirstChar];
        Glyph g = rasteriser->render(unicodeOfAnsi(code));
        cell.width = g.advance;
        // For example, advance 8, left -2 and width 11 give shift 2 and width 10. Then trailing =
        // 8 + 2 - 11 = -1, so the cell is 11 wide and the glyph covers columns 0 to 10.
        if (g.left < 0) cell.shift = -g.left, cell.width += cell.shift;
        if (int32_t trailing = g.advance - g.left - g.width; trailing < 0) cell.width -= trailing;
        // A row wraps only when it already holds a cell, so a cell wider than rowLimit gets a row
        // of its own and widens the strip.
        if (x > 0 && x + cell.width > rowLimit) x = 0, y += height;
        cell.x = x, cell.y = y;
        x += cell.width;
        stripWidth = std::max(stripWidth, x);
        widest = std::max(widest, cell.width);
    }
    // The width is at least 1 even when every cell is zero wide.
    gxCanvas* strip = display.makeCanvas(std::max(stripWidth, 1), y + height, 0);
    if (!strip) return nullptr;
    // Pokes happen only between beginAccess and endAccess. If access fails, the strip is dropped
    // so nothing leaks.
    if (!strip->beginAccess()) {
        display.dropCanvas(strip);
        return nullptr;
    }
    for (uint32_t code = kFirstChar; code < kEndChar; ++code) {
        const Cell& cell = cells[code - kFirstChar];
        Glyph g = rasteriser->render(unicodeOfAnsi(code));
        // Clipped to its cell.
        for (int32_t gy = 0; gy < g.rows; ++gy) {
            int32_t py = g.top + gy;
            if (py < 0 || py >= height) continue;
            for (int32_t gx = 0; gx < g.width; ++gx) {
                int32_t px = g.left + cell.shift + gx;
                // Ink past the cell's edges is skipped, so an overhang never lands in a
                // neighbouring cell.
                if (px < 0 || px >= cell.width || !g.ink[size_t(gy) * g.width + gx]) continue;
                strip->pokePixelFast(cell.x + px, cell.y + py, 0xFFFFFFFFu);
            }
        }
        // The underline spans the whole cell, overhang included, so underlined characters join up.
        if (style & kFontUnderline)
            for (int32_t row = 0; row < rasteriser->underlineRows(); ++row)
                for (int32_t px = 0; px < cell.width; ++px)
                    strip->pokePixelFast(cell.x + px, cell.y + rasteriser->underlineTop() + row, 0xFFFFFFFFu);
    }
    strip->endAccess();
    strip->keepCopy();
    // White, the only colour poked, becomes the strip's key colour.
    strip->setKeyColour(0xFFFFFF);
    gxCanvas* scratch = display.makeCanvas(rowLimit, height, 0);
    if (!scratch) {
        display.dropCanvas(strip);
        return nullptr;
    }
    // width_ is the widest cell. Each packed position holds x in the high 16 bits and y in the low
    // 16, so x 300 and y 48 give 0x012C0030. render unpacks them with >> 16 and & 0xFFFF.
    auto* font = arenaNew<gxFont>(display, strip, scratch, widest, height);
    for (const Cell& cell : cells) {
        font->positions_.push_back(uint32_t(cell.x) << 16 | uint32_t(cell.y));
        font->widths_.push_back(cell.width);
    }
    return font;
}

// The sum is kept in 64 bits and capped at INT32_MAX, so a long text cannot wrap to a negative
// width. Bytes outside 30 to 255 count as the default character.
int32_t gxFont::stringWidth(std::string_view text) const {
    int64_t width = 0;
    for (unsigned char c : text) width += charWidth(c);
    return int32_t(std::min<int64_t>(width, INT32_MAX));
}

void gxFont::render(gxCanvas& canvas, uint32_t argb, int32_t x, int32_t y, std::string_view text) {
    int32_t width = stringWidth(text);
    if (width <= 0) return;
    // The scratch canvas only grows. If the wider canvas cannot be made, nothing is drawn and the
    // old one is kept.
    if (scratch_->width() < width) {
        gxCanvas* wider = display_.makeCanvas(width, height_, 0);
        if (!wider) return;
        display_.dropCanvas(scratch_);
        scratch_ = wider;
    }
    scratch_->setInk(argb);
    if ((scratch_->ink() & 0xFFFFFF) == 0) scratch_->setInk(kBlackStandIn);
    // The whole run is filled with the ink. The strip cells copied next then decide, per pixel,
    // what shows through.
    scratch_->drawRect(0, 0, width, height_, true);
    int32_t at = 0;
    for (unsigned char c : text) {
        uint32_t position = positions_[slot(c)];
        int32_t w = charWidth(c);
        scratch_->copyArea(at, 0, strip_, int32_t(position >> 16), int32_t(position & 0xFFFF), w, height_, false);
        at += w;
    }
    // The scratch run, width by height_, goes onto the target at x, y.
    canvas.copyArea(x, y, scratch_, 0, 0, width, height_, false);
}

}  // namespace tarsk
