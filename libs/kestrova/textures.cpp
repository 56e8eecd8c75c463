// Texture helpers over locked texture buffers: alpha from brightness, pictures and their
// alpha from compressed records of a bank, font atlases, and the texture filters.
#include <FreeImage.h>

#include <functional>

#include "compressed_record.h"
#include "program_memory.h"
#include "runtime/graphics/files/picture_limits.h"
#include "runtime_commands.h"

using namespace kestrova;

namespace {

uint32_t brightness(uint32_t argb) { return (((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF)) / 3; }

// The record at `offset` of the bank (int32 length, then a compressed bank), unpacked;
// `next` receives the offset after it.
std::optional<std::vector<uint8_t>> bankRecord(int32_t bank, int32_t offset, int32_t& next) {
    BankView view(bank);
    if (!view.holds(offset, 4)) return std::nullopt;
    int32_t length = view.readInt(uint32_t(offset));
    if (length < 0 || !view.holds(int64_t(offset) + 4, length)) return std::nullopt;
    next = offset + 4 + length;
    return unpackCompressedBank(view.data() + offset + 4, size_t(length));
}

// Whether the picture's size, read from its header where the format allows, fits a canvas.
bool headerFitsCanvas(FREE_IMAGE_FORMAT format, FIMEMORY* memory) {
    if (!FreeImage_FIFSupportsNoPixels(format)) return true;
    FIBITMAP* header = FreeImage_LoadFromMemory(format, memory, FIF_LOAD_NOPIXELS);
    bool fits = header && tarsk::fitsCanvas(FreeImage_GetWidth(header), FreeImage_GetHeight(header));
    if (header) FreeImage_Unload(header);
    FreeImage_SeekMemory(memory, 0, SEEK_SET);
    return fits;
}

// Decodes a picture file held in memory and hands each pixel (ARGB, rows top to bottom)
// to `visit`; false when it does not decode or is larger than a canvas takes (as LoadImage).
bool visitPicture(std::vector<uint8_t>& file, const std::function<void(int32_t, int32_t, uint32_t)>& visit) {
    FIMEMORY* memory = FreeImage_OpenMemory(file.data(), DWORD(file.size()));
    if (!memory) return false;
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    FIBITMAP* picture = format == FIF_UNKNOWN || !headerFitsCanvas(format, memory)
                            ? nullptr
                            : FreeImage_LoadFromMemory(format, memory, 0);
    FreeImage_CloseMemory(memory);
    if (picture && !tarsk::fitsCanvas(FreeImage_GetWidth(picture), FreeImage_GetHeight(picture))) {
        FreeImage_Unload(picture);
        picture = nullptr;
    }
    if (!picture) return false;
    FIBITMAP* argb = FreeImage_ConvertTo32Bits(picture);
    FreeImage_Unload(picture);
    if (!argb) return false;
    int32_t width = int32_t(FreeImage_GetWidth(argb)), height = int32_t(FreeImage_GetHeight(argb));
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(FreeImage_GetScanLine(argb, height - 1 - y));
        for (int32_t x = 0; x < width; ++x) visit(x, y, row[x]);
    }
    FreeImage_Unload(argb);
    return true;
}

// Decodes the picture record at `offset` into the buffer through `apply`; the offset of the
// next record, or -1.
int32_t pictureRecordToBuffer(int32_t bank, int32_t offset, int32_t buffer,
                              uint32_t (*apply)(uint32_t picture, uint32_t old)) {
    const RuntimeCommands& runtime = runtimeCommands();
    int32_t next = -1;
    auto file = runtime.ready() ? bankRecord(bank, offset, next) : std::nullopt;
    if (!file) return -1;
    bool decoded = visitPicture(*file, [&](int32_t x, int32_t y, uint32_t pixel) {
        uint32_t old = uint32_t(runtime.readPixelFast(x, y, buffer));
        runtime.writePixelFast(x, y, int32_t(apply(pixel, old)), buffer);
    });
    return decoded ? next : -1;
}

}  // namespace

// Alpha from brightness over the top-left width × height pixels of a locked buffer.
KV_EXPORT int32_t alphatexbuff(int32_t buffer, int32_t width, int32_t height) {
    const RuntimeCommands& runtime = runtimeCommands();
    if (!runtime.ready() || width < 0 || height < 0) return 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = uint32_t(runtime.readPixelFast(x, y, buffer));
            runtime.writePixelFast(x, y, int32_t((pixel & 0xFFFFFF) | (brightness(pixel) << 24)), buffer);
        }
    return 1;
}

// The picture of the record at `offset` (an image file in a compressed bank) drawn into
// the locked buffer from its top-left corner; the next record's offset, or -1.
KV_EXPORT int32_t Get_KVTex(int32_t bank, int32_t offset, int32_t buffer) {
    return pictureRecordToBuffer(bank, offset, buffer, [](uint32_t picture, uint32_t) { return picture | 0xFF000000u; });
}

// The brightness of the record's picture becomes the alpha of the buffer's pixels.
KV_EXPORT int32_t alphatexbuff_kvlogo(int32_t bank, int32_t offset, int32_t buffer) {
    return pictureRecordToBuffer(bank, offset, buffer,
                                 [](uint32_t picture, uint32_t old) { return (old & 0xFFFFFF) | (brightness(picture) << 24); });
}

// A font atlas from the bank at `offset`: int16 width, int16 height, then width × height
// grey bytes, rows top to bottom, drawn opaque into the locked buffer. The offset after
// the atlas, or -1 when the bank does not hold it.
KV_EXPORT int32_t fonttex(int32_t buffer, int32_t bank, int32_t offset) {
    BankView view(bank);
    const RuntimeCommands& runtime = runtimeCommands();
    if (!runtime.ready() || !view.holds(offset, 4)) return -1;
    int16_t size[2];
    std::memcpy(size, view.data() + offset, sizeof size);
    int64_t width = size[0], height = size[1];
    if (width < 0 || height < 0 || !view.holds(int64_t(offset) + 4, width * height)) return -1;
    const uint8_t* grey = view.data() + offset + 4;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            runtime.writePixelFast(x, y, int32_t(0xFF000000u | grey[y * width + x] * 0x10101u), buffer);
    return int32_t(offset + 4 + width * height);
}

// The renderer always samples textures with linear filtering and mipmaps, which is what
// the filters ask for; nothing is left to set. 1 tells the caller the filter is on.
KV_EXPORT int32_t TexFilter1(int32_t) { return 1; }
KV_EXPORT int32_t TexFilter2() { return 1; }
