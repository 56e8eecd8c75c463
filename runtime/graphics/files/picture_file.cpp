#include "runtime/graphics/files/picture_file.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/files/bmp_header.h"
#include "runtime/graphics/files/dds_file.h"

namespace tarsk {
namespace {

// BMP and TGA codes give at most 128 pixels per byte of file (their run-length packets);
// a shorter file claiming more than this many pixels is refused rather than decoded.
constexpr int64_t kPixelsPerByte = 128;
constexpr int64_t kFreeShortPixels = int64_t(1) << 20;

// Whether a BMP or TGA file is long enough for the pixels it claims.
bool longEnoughFor(FREE_IMAGE_FORMAT type, const std::string& path, int64_t pixels) {
    if ((type != FIF_BMP && type != FIF_TARGA) || pixels <= kFreeShortPixels) return true;
    std::error_code error;
    auto bytes = std::filesystem::file_size(path, error);
    return !error && pixels <= int64_t(bytes) * kPixelsPerByte;
}

// Whether a TGA file holds its header, identification text and colour map: the image
// library trusts their lengths (an identification longer than the file crashes it).
bool targaHeaderWhole(const std::string& path) {
    uint8_t header[18];
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    std::error_code error;
    auto bytes = std::filesystem::file_size(path, error);
    if (!read || error) return false;
    uint32_t mapEntries = header[5] | header[6] << 8, mapEntryBits = header[7];
    return sizeof header + header[0] + (mapEntries * mapEntryBits + 7) / 8 <= bytes;
}

// The file, or the rewritten bytes of a BMP with a newer header, through the library.
struct PictureSource {
    std::string path;
    std::vector<uint8_t> bytes;  // empty: the file itself
    FIBITMAP* load(FREE_IMAGE_FORMAT type, int flags) {
        if (bytes.empty()) return FreeImage_Load(type, path.c_str(), flags);
        FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), DWORD(bytes.size()));
        FIBITMAP* loaded = FreeImage_LoadFromMemory(type, memory, flags);
        FreeImage_CloseMemory(memory);
        return loaded;
    }
};

// False when the header alone shows a size no canvas can take; true when it fits or the
// type cannot be read without its pixels (the size is then checked after decoding).
bool headerSizeUsable(FREE_IMAGE_FORMAT type, PictureSource& source) {
    const std::string& path = source.path;
    if (type == FIF_DDS) {  // the library reads no DDS header alone, and allocates before reading
        std::optional<DdsSize> size = readDdsSize(path);
        return size && fitsCanvas(size->width, size->height);
    }
    if (type == FIF_TARGA && !targaHeaderWhole(path)) return false;
    if (!FreeImage_FIFSupportsNoPixels(type)) return true;
    FIBITMAP* header = source.load(type, FIF_LOAD_NOPIXELS);
    if (!header) return false;
    unsigned width = FreeImage_GetWidth(header), height = FreeImage_GetHeight(header);
    bool usable = fitsCanvas(width, height) && longEnoughFor(type, path, int64_t(width) * height);
    FreeImage_Unload(header);
    return usable;
}

}  // namespace

std::optional<Picture> readPicture(const std::string& path) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { FreeImage_Initialise(FALSE); });
    FREE_IMAGE_FORMAT type = FreeImage_GetFileType(path.c_str(), 0);
    if (type == FIF_UNKNOWN) type = FreeImage_GetFIFFromFilename(path.c_str());
    if (type == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(type)) return std::nullopt;
    PictureSource source{path, type == FIF_BMP ? classicBmpBytes(path) : std::vector<uint8_t>{}};
    if (!headerSizeUsable(type, source)) return std::nullopt;
    FIBITMAP* loaded = source.load(type, 0);
    if (!loaded) return std::nullopt;
    if (!fitsCanvas(FreeImage_GetWidth(loaded), FreeImage_GetHeight(loaded))) {
        FreeImage_Unload(loaded);
        return std::nullopt;
    }
    Picture picture;
    picture.hasAlpha = FreeImage_GetBPP(loaded) == 32 || FreeImage_IsTransparent(loaded);
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    if (!converted) return std::nullopt;
    picture.width = int32_t(FreeImage_GetWidth(converted));
    picture.height = int32_t(FreeImage_GetHeight(converted));
    unsigned pitch = FreeImage_GetPitch(converted);
    const uint8_t* bits = FreeImage_GetBits(converted);
    if (picture.width <= 0 || picture.height <= 0 || !bits) {
        FreeImage_Unload(converted);
        return std::nullopt;
    }
    picture.argb.resize(size_t(picture.width) * size_t(picture.height));
    // The library's rows run bottom-up; its 32-bit pixels are ARGB words.
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = bits + size_t(picture.height - 1 - y) * pitch;
        std::memcpy(picture.argb.data() + size_t(y) * picture.width, row, size_t(picture.width) * 4);
    }
    FreeImage_Unload(converted);
    return picture;
}

void applyAlphaRules(Picture& picture, int32_t flags) {
    bool alpha = flags & CV_ALPHA, masked = flags & CV_MASKED, colour = flags & CV_COLOUR;
    if (alpha && !masked && picture.hasAlpha) return;
    for (uint32_t& p : picture.argb) {
        uint32_t rgb = p & 0xFFFFFFu;
        if (alpha && masked) {
            p = rgb | (rgb ? 0xFF000000u : 0);
        } else if (alpha) {
            uint32_t brightness = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            p = (brightness << 24) | (colour ? rgb : 0xFFFFFFu);
        } else {
            p = rgb | 0xFF000000u;
        }
    }
}

void scalePictureInto(const Picture& picture, Surface& surface) {
    SurfaceLevel& level = surface.levels[0];
    const gxPixelFormat& f = surface.format;
    int32_t bpp = f.bytesPerPixel();
    for (int32_t i = 0; i < level.height; ++i) {
        const uint32_t* src = picture.argb.data() + size_t(int64_t(i) * picture.height / level.height) * picture.width;
        uint8_t* dst = level.bytes.data() + size_t(i) * level.pitch;
        for (int32_t j = 0; j < level.width; ++j)
            f.write(dst + j * bpp, src[int64_t(j) * picture.width / level.width]);
    }
}

}  // namespace tarsk
