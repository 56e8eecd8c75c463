// The texture helpers drawing into a locked buffer through the runtime's pixel commands,
// here a canvas of the test executable that exports the same two commands.
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "kestrova.h"
#include "tests/kestrova_lib/low_bank.h"
#include "tests/kestrova_lib/png_file.h"

namespace {

// The locked buffer: handle 7, 8 × 4 pixels; writes outside it are dropped, as the runtime does.
constexpr int32_t kBuffer = 7, kWidth = 8, kHeight = 4;
// Row-major ARGB pixels, indexed y * kWidth + x. Every test fills it before drawing, since the
// canvas is shared.
std::vector<uint32_t> canvas(kWidth* kHeight);

bool inside(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < kWidth && y < kHeight; }

}  // namespace

// These exported C names receive the library's pixel calls. Reads of another buffer or outside the
// canvas give 0, and writes there are dropped.
extern "C" int32_t _freadpixelfast(int32_t x, int32_t y, int32_t buffer) {
    return buffer == kBuffer && inside(x, y) ? int32_t(canvas[size_t(y * kWidth + x)]) : 0;
}
extern "C" void _fwritepixelfast(int32_t x, int32_t y, int32_t argb, int32_t buffer) {
    if (buffer == kBuffer && inside(x, y)) canvas[size_t(y * kWidth + x)] = uint32_t(argb);
}

namespace tarsk::test {
namespace {

// No bounds check: callers pass only coordinates inside the canvas.
uint32_t at(int x, int y) { return canvas[size_t(y * kWidth + x)]; }

// The record bytes of a data file holding `file`: int32 length, then the compressed bank.
std::vector<uint8_t> recordOf(const std::vector<uint8_t>& file) {
    // The buffer is sized for the worst case and cut to the real compressed size afterwards. The
    // trailer's place and the length both depend on that size, so they are written after
    // compressing.
    uLongf packedSize = compressBound(uLong(file.size()));
    std::vector<uint8_t> record(4 + packedSize + 8);
    compress2(record.data() + 4, &packedSize, file.data(), uLong(file.size()), 9);
    // The trailer is two int32s: the constant 10101982 and the uncompressed file size.
    int32_t trailer[2] = {10101982, int32_t(file.size())};
    std::memcpy(record.data() + 4 + packedSize, trailer, 8);
    record.resize(4 + packedSize + 8);
    // The length counts the compressed bytes and the 8-byte trailer but not its own 4 bytes. The
    // next record therefore starts 4 + length bytes on, which is what Get_KVTex returns.
    int32_t length = int32_t(packedSize + 8);
    std::memcpy(record.data(), &length, 4);
    return record;
}

// A PNG of w × h pixels from `pixel(x, y)` (ARGB), as a record.
std::vector<uint8_t> pictureRecord(int w, int h, uint32_t (*pixel)(int, int)) { return recordOf(pngFile(w, h, pixel)); }

// A black PNG of one bit per pixel: a few kilobytes as a file, gigabytes once decoded.
std::vector<uint8_t> blackPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        // A PNG chunk is its big-endian data length, the 4-letter type, the data, then a CRC over
        // type and data only. That is why start skips the length.
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(data.size() >> shift));
        size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        uint32_t crc = uint32_t(crc32(0, png.data() + start, uInt(png.size() - start)));
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
    };
    std::vector<uint8_t> header;
    for (uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(side >> shift));
    header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit grey, not interlaced
    chunk("IHDR", header);
    // Each row is one filter byte plus (width + 7) / 8 bytes, all zero. For 20000 × 20000 that is
    // 20000 × 2501 = 50,020,000 bytes, which compress to very little, but it decodes to 1.6 GB at
    // 4 bytes per pixel.
    std::vector<uint8_t> rows(size_t(height) * (1 + (width + 7) / 8));  // filter byte 0, black
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9);
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

// The new alpha is the average of red, green and blue, and the colour is kept. White with alpha 0
// becomes fully opaque, and black with any alpha becomes transparent. Only the 2 × 2 area is
// changed.
TEST(Textures, AlphaFromBrightnessKeepsColour) {
    std::fill(canvas.begin(), canvas.end(), 0xFF000000u);
    canvas[0] = 0x00FFFFFF, canvas[1] = 0xFF302010, canvas[kWidth] = 0x12000000;
    EXPECT_EQ(alphatexbuff(kBuffer, 2, 2), 1);
    EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(1, 0), 0x20302010u);  // (0x30 + 0x20 + 0x10) / 3
    EXPECT_EQ(at(0, 1), 0x00000000u);
    EXPECT_EQ(at(2, 0), 0xFF000000u) << "outside the area";
    EXPECT_EQ(alphatexbuff(kBuffer, 100, 100), 1) << "a larger area stays inside the buffer";
}

TEST(Textures, PictureRecordsDrawAndGiveAlpha) {
    // Red is x * 0x40 + y, so (2, 1) gives 0x81. The alpha picture is white only at x == 1, so
    // brightness makes (1, 1) opaque and (2, 1) transparent.
    auto picture = pictureRecord(3, 2, [](int x, int y) { return 0xFF000000u | uint32_t(x * 0x40 + y) << 16 | 0x0505; });
    auto alpha = pictureRecord(3, 2, [](int x, int y) { return x == 1 ? 0xFFFFFFFFu : 0xFF000000u; });
    LowBank bank(uint32_t(picture.size() + alpha.size()));
    std::memcpy(bank.bytes(), picture.data(), picture.size());
    std::memcpy(bank.bytes() + picture.size(), alpha.data(), alpha.size());
    std::fill(canvas.begin(), canvas.end(), 0u);

    // Get_KVTex returns the offset just past the record it drew, and the alpha record is read from
    // there. alphatexbuff_kvlogo in turn returns the bank's end.
    int32_t next = Get_KVTex(bank.handle(), 0, kBuffer);
    EXPECT_EQ(next, int32_t(picture.size()));
    EXPECT_EQ(at(2, 1), 0xFF810505u);
    EXPECT_EQ(alphatexbuff_kvlogo(bank.handle(), next, kBuffer), int32_t(bank.size()));
    EXPECT_EQ(at(1, 1), 0xFF410505u);
    EXPECT_EQ(at(2, 1), 0x00810505u);
    EXPECT_EQ(at(3, 0), 0u) << "beyond the picture";

    // -4 lies before the bank, and the bank's size lies at its end. Two bytes before the end
    // cannot hold the 4-byte length, and 1 is not where a record starts.
    for (int32_t offset : {-4, 1, int32_t(bank.size()), int32_t(bank.size()) - 2})
        EXPECT_EQ(Get_KVTex(bank.handle(), offset, kBuffer), -1) << offset;
    // A length equal to the bank's size claims more bytes than follow the length field.
    bank.setInt(0, int32_t(bank.size()));  // a length beyond the bank
    EXPECT_EQ(Get_KVTex(bank.handle(), 0, kBuffer), -1);
    EXPECT_EQ(Get_KVTex(0, 0, kBuffer), -1);
}

TEST(Textures, PictureRecordsLargerThanACanvasAreRefusedBeforeDecoding) {
    const struct {
        uint32_t width, height;
        // The 16 × 16 picture is drawn as opaque black. The others must be refused with -1 and
        // leave the canvas untouched. 16385 × 1 is small in area and 8193 × 8193 small in side, so
        // each limit is tested on its own.
        int32_t next;  // 0: the record's end
    } cases[] = {{16, 16, 0}, {20000, 20000, -1}, {16385, 1, -1}, {8193, 8193, -1}};
    for (auto [width, height, next] : cases) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        std::vector<uint8_t> record = recordOf(blackPng(width, height));
        LowBank bank(uint32_t(record.size()));
        std::memcpy(bank.bytes(), record.data(), record.size());
        std::fill(canvas.begin(), canvas.end(), 0x00FFFFFFu);
        EXPECT_EQ(Get_KVTex(bank.handle(), 0, kBuffer), next ? next : int32_t(record.size()));
        EXPECT_EQ(at(0, 0), next ? 0x00FFFFFFu : 0xFF000000u);
    }
}

TEST(Textures, FontAtlasIsCopiedOpaqueAndChecked) {
    // From offset 2 the bank holds an int16 width and height, then one grey byte per pixel. The
    // return value 12 is the offset just past that data.
    LowBank bank(2 + 4 + 6);
    int16_t size[2] = {3, 2};
    std::memcpy(bank.bytes() + 2, size, 4);
    const uint8_t grey[6] = {0, 10, 20, 30, 40, 255};
    std::memcpy(bank.bytes() + 6, grey, 6);
    std::fill(canvas.begin(), canvas.end(), 0u);
    EXPECT_EQ(fonttex(kBuffer, bank.handle(), 2), 12);
    // Grey g becomes 0xFFgggggg, so 10 gives 0xFF0A0A0A and the sixth byte, 255, lands at (2, 1).
    EXPECT_EQ(at(1, 0), 0xFF0A0A0Au);
    EXPECT_EQ(at(2, 1), 0xFFFFFFFFu);
    // A width of 4 needs 8 grey bytes, but only 6 follow. Offset 10 leaves no room even for the
    // size fields.
    size[0] = 4;  // one pixel more than the bank holds
    std::memcpy(bank.bytes() + 2, size, 4);
    EXPECT_EQ(fonttex(kBuffer, bank.handle(), 2), -1);
    size[0] = -3;
    std::memcpy(bank.bytes() + 2, size, 4);
    EXPECT_EQ(fonttex(kBuffer, bank.handle(), 2), -1);
    EXPECT_EQ(fonttex(kBuffer, bank.handle(), 10), -1);
}

// The bank holds width × height ARGB ints row by row. A width of 3 would need 24 bytes of the 16,
// and negative sizes are refused too.
TEST(Textures, GrabbedPicturesFillTheBufferOnlyFromWholeBanks) {
    LowBank bank(2 * 2 * 4);
    const uint32_t pixels[4] = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
    std::memcpy(bank.bytes(), pixels, sizeof pixels);
    std::fill(canvas.begin(), canvas.end(), 0u);
    EXPECT_EQ(Grabbed_To_Texture(bank.handle(), kBuffer, 2, 2), 1);
    EXPECT_EQ(at(1, 0), 0xFF040506u);
    EXPECT_EQ(at(0, 1), 0xFF070809u);
    EXPECT_EQ(Grabbed_To_Texture(bank.handle(), kBuffer, 3, 2), 0);
    EXPECT_EQ(Grabbed_To_Texture(bank.handle(), kBuffer, -2, -2), 0);
}

}  // namespace
}  // namespace tarsk::test
