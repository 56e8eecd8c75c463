// Pixel layouts: what each stores and reads back, and the specialised converters
// against the channel formula.
#include <gtest/gtest.h>

#include <random>

#include "runtime/graphics/canvas/pixel_format.h"

using namespace tarsk;

namespace {

// One case: a layout, the ARGB value written, the raw value the pixel then stores, and the ARGB
// value read back from it.
struct RoundTrip {
    PixelLayout layout;
    uint32_t written, stored, readBack;
};

TEST(PixelFormat, EachLayoutTruncatesOnWriteAndReadsTopBitsBack) {
    // Read-back keeps each channel's top bits with the rest zero, and layouts without alpha read
    // 0xFF, so 5-6-5 turns 0xFFFFFFFF into 0xFFF8FCF8. In 1-5-5-5 only alpha's top bit survives,
    // so 0x7F00FF00 stores 0x03E0 and reads back with alpha 0.
    const RoundTrip cases[] = {
        {PixelLayout::kR5G6B5, 0xFFFFFFFF, 0xFFFF, 0xFFF8FCF8},
        {PixelLayout::kX1R5G5B5, 0xFFFFFFFF, 0x7FFF, 0xFFF8F8F8},
        {PixelLayout::kA1R5G5B5, 0x80FF0000, 0xFC00, 0x80F80000},
        {PixelLayout::kA1R5G5B5, 0x7F00FF00, 0x03E0, 0x0000F800},
        {PixelLayout::kA4R4G4B4, 0xFEDCBA98, 0xFDB9, 0xF0D0B090},
        {PixelLayout::kR8G8B8, 0x80123456, 0x123456, 0xFF123456},
        {PixelLayout::kX8R8G8B8, 0x80123456, 0x123456, 0xFF123456},
        {PixelLayout::kA8R8G8B8, 0x80123456, 0x80123456, 0x80123456},
    };
    for (const RoundTrip& c : cases) {
        gxPixelFormat f = gxPixelFormat::of(c.layout);
        // Filled with 0xAA, not zero, so a stored value that matches the case shows the write set
        // every byte the layout reads.
        uint8_t pixel[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        f.write(pixel, c.written);
        SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " value " << std::hex << c.written);
        EXPECT_EQ(f.readStored(pixel), c.stored);
        EXPECT_EQ(f.read(pixel), c.readBack);
        // The value-only conversions must agree with the write and read through memory.
        EXPECT_EQ(f.toArgb(f.toStored(c.written)), c.readBack);
    }
    // 0x12345678 on 5-6-5: red 0x34 -> 6, green 0x56 -> 21, blue 0x78 -> 15.
    gxPixelFormat f = gxPixelFormat::of(PixelLayout::kR5G6B5);
    EXPECT_EQ(f.toStored(0x12345678), (6u << 11) | (21u << 5) | 15u);
    // Reading back shifts each field up without filling its low bits: 6 << 3 = 0x30, 21 << 2 =
    // 0x54 and 15 << 3 = 0x78, with alpha 0xFF.
    EXPECT_EQ(f.toArgb(f.toStored(0x12345678)), 0xFF305478u);
}

TEST(PixelFormat, TwentyFourBitPixelsAreThreeLittleEndianBytes) {
    gxPixelFormat f = gxPixelFormat::of(PixelLayout::kR8G8B8);
    // The second pixel starts as 0xEE, so a write of four bytes instead of three would show.
    uint8_t pixels[6] = {0, 0, 0, 0xEE, 0xEE, 0xEE};
    f.write(pixels, 0xFF112233);
    EXPECT_EQ(pixels[0], 0x33);
    EXPECT_EQ(pixels[1], 0x22);
    EXPECT_EQ(pixels[2], 0x11);
    EXPECT_EQ(pixels[3], 0xEE);  // the next pixel is untouched
}

TEST(PixelFormat, SpecialisedConvertersAgreeWithTheChannelFormula) {
    // A fixed seed makes any failing value the same on every run.
    std::mt19937 random(7);
    // Covers each layout whose value lies from 0 up to kR8G8B8, cast back from an integer.
    for (int layout = 0; layout <= int(PixelLayout::kR8G8B8); ++layout) {
        gxPixelFormat f = gxPixelFormat::of(PixelLayout(layout));
        for (int i = 0; i < 1000; ++i) {
            uint32_t argb = random();
            uint8_t pixel[4] = {};
            f.write(pixel, argb);
            // The layout's specialised write must store what the generic channel formula gives,
            // and its read must expand that store the same way toArgb does.
            ASSERT_EQ(f.readStored(pixel), f.toStored(argb)) << layout;
            ASSERT_EQ(f.read(pixel), f.toArgb(f.readStored(pixel))) << layout;
        }
    }
}

TEST(PixelFormat, AnyMaskLayoutConvertsByTheFormula) {
    // Blue in the high bits, red low: 5-6-5 in the other order.
    gxPixelFormat f = gxPixelFormat::fromMasks(16, 0, 0x001F, 0x07E0, 0xF800);
    ASSERT_TRUE(f.valid());
    EXPECT_EQ(f.toStored(0xFFFF0000), 0x001Fu);
    EXPECT_EQ(f.toArgb(0xF800), 0xFF0000F8u);
    EXPECT_FALSE(gxPixelFormat::fromMasks(8, 0, 0xE0, 0x1C, 0x03).valid());
}

}  // namespace
