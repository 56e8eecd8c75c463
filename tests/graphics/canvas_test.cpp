// Canvases over CPU stores: drawing state, pixel access, blits, collision masks, mipmaps.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/canvas/gx_canvas.h"

using namespace tarsk;

namespace {

// Builds canvases straight on CPU surfaces, with a null first argument, and checks gxCanvas's
// drawing rules: ink forced opaque while the key colour is not, reads outside the viewport, nested
// locks, clipped and handle-offset blits, key masking in each pixel layout, bitmask collision,
// mipmap averaging and kept copies. Each test makes its own canvases. pattern gives every pixel a
// colour that encodes its position, so a wrong pixel after a blit names the source pixel it came
// from.
std::unique_ptr<gxCanvas> canvas(int32_t width, int32_t height, PixelLayout layout = PixelLayout::kX8R8G8B8,
                                 int32_t flags = 0, bool mipmaps = false) {
    return std::make_unique<gxCanvas>(nullptr, Surface::make(width, height, gxPixelFormat::of(layout), mipmaps), flags);
}

// Fills a canvas with distinct colours: pixel (x, y) = 0xFF0000 | x << 8 | y.
void pattern(gxCanvas& c) {
    // Example: pixel (3, 5) becomes 0xFFFF0305; the encoding holds only while both sides stay
    // below 256.
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) c.pokePixel(x, y, 0xFFFF0000u | uint32_t(x) << 8 | uint32_t(y));
}

TEST(Canvas, InkPaperAndKeyColour) {
    auto c = canvas(4, 4, PixelLayout::kA8R8G8B8);
    c->setInk(0x00102030);
    // setInk fills in the alpha byte as FF, while setKeyColour two lines down keeps its 00.
    EXPECT_EQ(c->ink(), 0xFF102030u);
    c->setKeyColour(0x00102030);
    EXPECT_EQ(c->keyColour(), 0x00102030u);  // alpha is not forced
    c->setPaper(0x00445566);
    c->clear();
    EXPECT_EQ(c->peekPixel(3, 3), 0xFF445566u);
    // Outside the viewport a read gives the key colour; black key on a format without alpha.
    auto plain = canvas(4, 4);
    // Column 4 is one past the 4-wide canvas, so this read falls outside the viewport.
    EXPECT_EQ(plain->peekPixel(4, 0), 0xFF000000u);
    // With the origin at 2,2 the poke at 1,1 lands on stored 3,3, which the read finds once the
    // origin is back at 0,0.
    plain->moveOrigin(2, 2);
    plain->pokePixel(1, 1, 0xFFABCDEF);
    plain->moveOrigin(0, 0);
    EXPECT_EQ(plain->peekPixel(3, 3), 0xFFABCDEFu);
}

TEST(Canvas, ClipToAnEmptyAreaLeavesNothingToClear) {
    auto c = canvas(8, 8);
    c->setPaper(0xFFFFFFFF);
    // The 5x5 rectangle from -10,-10 lies wholly above and left of the canvas, so the viewport
    // collapses to 0,0,0,0 rather than keeping negative corners.
    c->clipTo(-10, -10, 5, 5);
    CanvasRect v = c->viewport();
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.top, 0);
    EXPECT_EQ(v.right, 0);
    EXPECT_EQ(v.bottom, 0);
    // The unchanged modification count shows clear wrote nothing; the black read after widening
    // the clip confirms it.
    uint32_t count = c->modificationCount();
    c->clear();
    EXPECT_EQ(c->modificationCount(), count);
    c->clipTo(0, 0, 8, 8);
    EXPECT_EQ(c->peekPixel(0, 0), 0xFF000000u);
    // Width and height past the edge are cut at 8, while the left 2 and top 3 are kept.
    c->clipTo(2, 3, 100, 100);
    v = c->viewport();
    EXPECT_EQ(v.right, 8);
    EXPECT_EQ(v.bottom, 8);
    EXPECT_EQ(c->peekPixel(1, 3), 0xFF000000u);  // the key colour: outside the viewport
}

TEST(Canvas, LocksNestAndFastAccessUsesNoOrigin) {
    auto c = canvas(4, 4, PixelLayout::kR5G6B5);
    // Two begins need two ends: after the first endAccess the canvas still reports locked.
    ASSERT_TRUE(c->beginAccess());
    ASSERT_TRUE(c->beginAccess());
    c->moveOrigin(1, 1);
    // The fast calls ignore the 1,1 origin and write stored 0,0, which the ordinary read at -1,-1
    // reaches through that origin. R5G6B5 keeps 5, 6 and 5 bits, so white reads back as F8, FC,
    // F8.
    c->pokePixelFast(0, 0, 0xFFFFFFFF);
    EXPECT_EQ(c->peekPixelFast(0, 0), 0xFFF8FCF8u);
    c->endAccess();
    EXPECT_TRUE(c->locked());
    c->endAccess();
    EXPECT_FALSE(c->locked());
    EXPECT_EQ(c->peekPixel(-1, -1), 0xFFF8FCF8u);
}

TEST(Canvas, TransferPixelCopiesTheStoredValue) {
    auto a = canvas(2, 2, PixelLayout::kA8R8G8B8), b = canvas(2, 2, PixelLayout::kA8R8G8B8);
    a->pokePixel(1, 1, 0x12345678);
    // The stored value moves as it is, including the 0x12 alpha, which an A8R8G8B8 canvas keeps.
    b->transferPixel(0, 0, a.get(), 1, 1);
    EXPECT_EQ(b->peekPixel(0, 0), 0x12345678u);
    b->transferPixel(0, 0, a.get(), 2, 2);  // outside the source viewport: nothing
    EXPECT_EQ(b->peekPixel(0, 0), 0x12345678u);
}

TEST(Blit, ClipsToTheViewportAndTakesTheMatchingSourcePart) {
    auto source = canvas(8, 8);
    pattern(*source);
    auto dest = canvas(10, 10);
    dest->clipTo(2, 2, 6, 6);  // viewport 2,2 to 8,8
    // The viewport starts at x 2, so drawing from x -2 cuts source columns 0..3 and source column
    // 4 lands at x 2. Rows land at 5..7 because the viewport ends at 8. Under pattern, x + 2 and y
    // - 5 recover the source column and row.
    dest->copyArea(-2, 5, source.get(), 0, 0, 8, 8, true);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The clip is widened only for each read, because a read outside the viewport gives
            // the key colour instead of the stored pixel.
            dest->clipTo(0, 0, 10, 10);
            uint32_t got = dest->peekPixel(x, y);
            bool inside = x >= 2 && x < 6 && y >= 5 && y < 8;  // source columns 4..7, rows 0..2
            uint32_t want = inside ? 0xFFFF0000u | uint32_t(x + 2) << 8 | uint32_t(y - 5) : 0xFF000000u;
            ASSERT_EQ(got, want) << x << "," << y;
            dest->clipTo(2, 2, 6, 6);
        }
    }
    // A source rectangle past the source's edge is cut, moving the destination alike.
    auto small = canvas(4, 4);
    // A 4x4 source from 6,-1 loses row -1 and the missing columns 8 and 9, leaving columns 6..7,
    // rows 0..2, placed from destination 0,1. So 0,1 gets source 6,0 = 0xFFFF0600, 0,0 stays
    // black, and 2,1 would need the missing column 8.
    small->copyArea(0, 0, source.get(), 6, -1, 4, 4, true);
    EXPECT_EQ(small->peekPixel(0, 1), 0xFFFF0600u);
    EXPECT_EQ(small->peekPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(small->peekPixel(2, 1), 0xFF000000u);
}

TEST(Blit, HandleOffsetsTheDestination) {
    auto source = canvas(2, 2);
    pattern(*source);
    // The handle at 1,1 pulls the copy to 1,1 back to 0,0, so source 0,0 lands on 0,0 and source
    // 1,1 on 1,1.
    source->placeHandle(1, 1);
    auto dest = canvas(4, 4);
    dest->copyArea(1, 1, source.get(), 0, 0, 2, 2, true);
    EXPECT_EQ(dest->peekPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(dest->peekPixel(1, 1), 0xFFFF0101u);
}

TEST(Blit, MaskedBlitSkipsExactlyTheKeyValue) {
    // Pixel 1 differs from the key only in blue's low bits. In R5G6B5 it truncates to the key's
    // stored value and is skipped like pixel 0; in the other two layouts it is drawn.
    for (PixelLayout layout : {PixelLayout::kX8R8G8B8, PixelLayout::kR5G6B5, PixelLayout::kR8G8B8}) {
        auto source = canvas(3, 1, layout);
        source->pokePixel(0, 0, 0xFFFF00FF);
        source->pokePixel(1, 0, 0xFFFF00F8);  // equal to the key only after 5-6-5 truncation
        source->pokePixel(2, 0, 0xFF00FF00);
        source->setKeyColour(0xFFFF00FF);
        auto dest = canvas(3, 1, layout);
        dest->setPaper(0xFF0000FF);
        dest->clear();
        dest->copyArea(0, 0, source.get(), 0, 0, 3, 1, false);
        // The expected blue is the paper colour after a round trip through the layout's stored
        // form, so the same check fits the 16-bit case.
        uint32_t blue = dest->format().toArgb(dest->format().toStored(0xFF0000FF));
        EXPECT_EQ(dest->peekPixel(0, 0), blue) << int(layout);
        EXPECT_EQ(dest->peekPixel(1, 0), layout == PixelLayout::kR5G6B5 ? blue : 0xFFFF00F8u) << int(layout);
        EXPECT_EQ(dest->peekPixel(2, 0), source->peekPixel(2, 0)) << int(layout);
        // With the last argument true the key-coloured pixel 0 is copied as well.
        dest->copyArea(0, 0, source.get(), 0, 0, 3, 1, true);
        EXPECT_EQ(dest->peekPixel(0, 0), source->peekPixel(0, 0)) << int(layout);
    }
}

TEST(Blit, BetweenFormatsConvertsThroughArgb) {
    auto source = canvas(1, 1, PixelLayout::kA8R8G8B8);
    // The 0x80 alpha has no place in R5G6B5 and each colour is truncated, so the pixel reads back
    // opaque as F8FCF8.
    source->pokePixel(0, 0, 0x80FFFFFF);
    auto dest = canvas(1, 1, PixelLayout::kR5G6B5);
    dest->copyArea(0, 0, source.get(), 0, 0, 1, 1, true);
    EXPECT_EQ(dest->peekPixel(0, 0), 0xFFF8FCF8u);
}

TEST(Collision, EdgesMasksAndKeyColour) {
    auto a = canvas(10, 10), b = canvas(10, 10);
    a->setPaper(0xFFFFFFFF), a->clear();
    b->setPaper(0xFFFFFFFF), b->clear();
    // A 10-wide box placed at x 10 starts one past the first box's last column, so they share no
    // pixel; placed at 9,9 they share exactly one.
    EXPECT_FALSE(a->collide(0, 0, b.get(), 10, 0, false));  // boxes touch only at an edge
    EXPECT_TRUE(a->collide(0, 0, b.get(), 9, 9, false));
    EXPECT_TRUE(a->collide(0, 0, b.get(), 5, 0, true));

    auto thinA = canvas(1, 4), thinB = canvas(1, 4);
    thinA->setPaper(0xFF808080), thinA->clear();
    thinB->setPaper(0xFF808080), thinB->clear();
    // With the default black key, the grey pixels of both 1x4 canvases are solid, so the same
    // placement collides.
    EXPECT_TRUE(thinA->collide(3, 3, thinB.get(), 3, 3, false));
    auto thinC = canvas(1, 4), thinD = canvas(1, 4);  // masks made with the grey key: nothing solid
    thinC->setPaper(0xFF808080), thinC->clear(), thinC->setKeyColour(0xFF808080);
    thinD->setPaper(0xFF808080), thinD->clear(), thinD->setKeyColour(0xFF808080);
    EXPECT_FALSE(thinC->collide(3, 3, thinD.get(), 3, 3, false));

    auto wide = canvas(33, 2);
    EXPECT_EQ(wide->maskRowWords(), 3u);
}

TEST(Collision, OnePixelAcrossAWordBoundaryAndMaskUpkeep) {
    auto big = canvas(70, 3), dot = canvas(1, 1);
    dot->setPaper(0xFFFFFFFF), dot->clear();
    big->pokePixel(40, 1, 0xFFFFFFFF);
    // Column 40 lies far from column 0 in the mask row, and the dot at 41 misses it by exactly one
    // column.
    EXPECT_FALSE(big->collide(0, 0, dot.get(), 41, 1, false));
    EXPECT_TRUE(big->collide(0, 0, dot.get(), 40, 1, false));
    EXPECT_TRUE(dot->collide(40, 1, big.get(), 0, 0, false));  // either order
    // The mask follows later drawing: a pixel write under a lock, then a clear.
    big->pokePixel(69, 2, 0xFFFFFFFF);
    // Column 69 and row 2 are the last of the 70x3 canvas, so the mask is kept up to its final
    // bit.
    EXPECT_TRUE(big->collide(0, 0, dot.get(), 69, 2, false));
    big->clear();
    EXPECT_FALSE(big->collide(0, 0, dot.get(), 40, 1, false));
    EXPECT_FALSE(big->collideRect(0, 0, 0, 0, 70, 3, false));
    big->pokePixel(35, 0, 0xFFFFFFFF);
    // Against a plain rectangle: the 1x1 at 35,0 hits the single set pixel, the 30-wide one from
    // 36 and the 35-wide one from 0 stop on either side of it, and the 60-wide one from 2 spans
    // it.
    EXPECT_TRUE(big->collideRect(0, 0, 35, 0, 1, 1, false));
    EXPECT_FALSE(big->collideRect(0, 0, 36, 0, 30, 3, false));
    EXPECT_FALSE(big->collideRect(0, 0, 0, 0, 35, 3, false));
    EXPECT_TRUE(big->collideRect(0, 0, 2, 0, 60, 1, false));
}

TEST(Mipmaps, TruncatedAveragesOfEachChannel) {
    auto c = canvas(2, 2, PixelLayout::kA8R8G8B8, CV_TEXTURE, true);
    c->pokePixel(0, 0, 0x01010101);
    c->pokePixel(1, 0, 0x02020202);
    c->pokePixel(0, 1, 0x02020202);
    c->pokePixel(1, 1, 0xFF0302FF);
    Surface& s = c->renderSurface();
    // A 2x2 surface with mipmaps has two levels, 2x2 and 1x1.
    ASSERT_EQ(s.levels.size(), 2u);
    uint32_t got = s.format.read(s.levels[1].bytes.data());
    // alpha (1+2+2+255)/4 = 65, red (1+2+2+3)/4 = 2, green 7/4 = 1, blue 260/4 = 65
    EXPECT_EQ(got, 0x41020141u);
    // A side of 1 pixel averages the two along the other side.
    auto tall = canvas(1, 4, PixelLayout::kA8R8G8B8, CV_TEXTURE, true);
    tall->pokePixel(0, 0, 0x00000001);
    tall->pokePixel(0, 1, 0x00000002);
    tall->pokePixel(0, 2, 0x000000FF);
    tall->pokePixel(0, 3, 0x000000FF);
    Surface& t = tall->renderSurface();
    // A 1x4 surface gives levels 1x4, 1x2 and 1x1: the side of 1 stays 1 while the other halves.
    // Level 1 holds (1+2)/2 = 1 and (255+255)/2 = 255.
    ASSERT_EQ(t.levels.size(), 3u);
    EXPECT_EQ(t.format.read(t.levels[1].bytes.data()), 0x00000001u);
    // The second pixel of level 1 lies one row down, a full pitch further into the bytes.
    EXPECT_EQ(t.format.read(t.levels[1].bytes.data() + t.levels[1].pitch), 0x000000FFu);
    EXPECT_EQ(t.format.read(t.levels[2].bytes.data()), 0x00000080u);  // (1 + 255) / 2
}

TEST(Backup, RestoreBringsBackTheKeptPicture) {
    auto c = canvas(2, 2);
    c->pokePixel(0, 0, 0xFF123456);
    // keepCopy takes the picture as it is now, so restoreCopy undoes the white poke that follows.
    c->keepCopy();
    c->pokePixel(0, 0, 0xFFFFFFFF);
    c->restoreCopy();
    EXPECT_EQ(c->peekPixel(0, 0), 0xFF123456u);
}

}  // namespace
