// Decoded bitmaps scaled into a locked texture buffer (ARGB, top row first) through the
// runtime's pixel commands, at once or on a worker. The worker's control bank (28 bytes)
// gets the failed flag at 24, then the finished flag at 16. A converted bitmap is
// unloaded when DibToTex_End ends its conversion: the picture is then in the texture.
#include "pictures/bitmap_register.h"
#include "pictures/picture_workers.h"
#include "pictures/shared_flags.h"
#include "program_memory.h"
#include "runtime_commands.h"

using namespace kestrova;

namespace {

enum Field : uint32_t { kFinished = 16, kFailed = 24, kControlSize = 28 };

// A 32-bit copy of any bitmap type the library decodes (high colour depths, grey levels
// and floating-point pictures included); nullptr when none is possible.
FIBITMAP* argbCopy(FIBITMAP* source) {
    if (FIBITMAP* direct = FreeImage_ConvertTo32Bits(source)) return direct;
    FIBITMAP* standard = FreeImage_GetImageType(source) == FIT_RGBF || FreeImage_GetImageType(source) == FIT_RGBAF
                             ? FreeImage_ToneMapping(source, FITMO_DRAGO03)
                             : FreeImage_ConvertToStandardType(source, TRUE);
    if (!standard) return nullptr;
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(standard);
    FreeImage_Unload(standard);
    return converted;
}

bool convert(FIBITMAP* source, int32_t width, int32_t height, int32_t buffer) {
    const RuntimeCommands& runtime = runtimeCommands();
    if (!runtime.ready() || !source || width <= 0 || height <= 0) return false;
    FIBITMAP* argb = argbCopy(source);
    if (!argb) return false;
    if (int32_t(FreeImage_GetWidth(argb)) != width || int32_t(FreeImage_GetHeight(argb)) != height) {
        FIBITMAP* scaled = FreeImage_Rescale(argb, width, height, FILTER_BOX);
        FreeImage_Unload(argb);
        if (!scaled) return false;
        argb = scaled;
    }
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(FreeImage_GetScanLine(argb, height - 1 - y));
        for (int32_t x = 0; x < width; ++x) runtime.writePixelFast(x, y, int32_t(row[x]), buffer);
    }
    FreeImage_Unload(argb);
    return true;
}

}  // namespace

// The bitmap scaled to width × height into the locked buffer from its top-left corner;
// 1, or 0 for an unknown bitmap, a size below 1 or a bitmap that cannot be converted.
KV_EXPORT int32_t DibToTex(int32_t bitmap, int32_t width, int32_t height, int32_t buffer) {
    return convert(registeredBitmap(bitmap), width, height, buffer) ? 1 : 0;
}

// DibToTex on a worker, reporting through the control bank; the worker's handle, or 0
// when the control bank is too small or already has a worker (an unknown bitmap or size
// starts a worker that fails).
KV_EXPORT int32_t DibToTex_Init(int32_t bitmap, int32_t width, int32_t height, int32_t buffer, int32_t control) {
    BankView bank(control);
    if (!bank.holds(0, kControlSize)) return 0;
    uint8_t* fields = bank.data();
    publishInt(fields, kFailed, 0);
    publishInt(fields, kFinished, 0);
    FIBITMAP* source = registeredBitmap(bitmap);
    return startPictureWorker(
        control,
        [=] {
            publishInt(fields, kFailed, convert(source, width, height, buffer) ? 0 : 1);
            publishInt(fields, kFinished, 1);
        },
        [bitmap] { unloadBitmap(bitmap); });
}

// Waits for the control bank's worker (decoding or conversion) and frees it; 1, or 0 when
// the bank has none.
KV_EXPORT int32_t DibToTex_End(int32_t control) { return endPictureWorker(control) ? 1 : 0; }
