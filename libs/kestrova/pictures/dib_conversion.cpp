// Decoded bitmaps scaled into a locked texture buffer (ARGB, top row first) through the
// runtime. DibToTex_Init scales on a worker, which sets the failed flag at 24, then the
// finished flag at 16 of the 28-byte control bank; the pixels reach the buffer on the
// program's thread when DibToTex_End ends the conversion (the buffer still locked), since
// the runtime's buffers are not for other threads. Ending a conversion also unloads its
// bitmap: the picture is then in the texture.
#include <memory>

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

// The bitmap as a 32-bit bitmap of width × height (box-filtered), or nullptr.
FIBITMAP* scaledArgb(FIBITMAP* source, int32_t width, int32_t height) {
    if (!source || width <= 0 || height <= 0) return nullptr;
    FIBITMAP* argb = argbCopy(source);
    if (!argb || (int32_t(FreeImage_GetWidth(argb)) == width && int32_t(FreeImage_GetHeight(argb)) == height)) return argb;
    FIBITMAP* scaled = FreeImage_Rescale(argb, width, height, FILTER_BOX);
    FreeImage_Unload(argb);
    return scaled;
}

// The 32-bit bitmap into the buffer, top row first (the bitmap's last scan line).
bool writeInto(FIBITMAP* argb, int32_t buffer) {
    const RuntimeCommands& runtime = runtimeCommands();
    if (!argb || !runtime.writeArgbRows) return false;
    int32_t height = int32_t(FreeImage_GetHeight(argb));
    runtime.writeArgbRows(buffer, FreeImage_GetScanLine(argb, height - 1), -int32_t(FreeImage_GetPitch(argb)),
                          int32_t(FreeImage_GetWidth(argb)), height);
    return true;
}

// A conversion's result, handed from its worker to DibToTex_End.
struct Conversion {
    FIBITMAP* scaled = nullptr;
    ~Conversion() {
        if (scaled) FreeImage_Unload(scaled);
    }
};

}  // namespace

// The bitmap scaled to width × height into the locked buffer from its top-left corner;
// 1, or 0 for an unknown bitmap, a size below 1 or a bitmap that cannot be converted.
KV_EXPORT int32_t DibToTex(int32_t bitmap, int32_t width, int32_t height, int32_t buffer) {
    Conversion done{scaledArgb(registeredBitmap(bitmap), width, height)};
    return writeInto(done.scaled, buffer) ? 1 : 0;
}

// DibToTex with the scaling on a worker, reporting through the control bank; the worker's
// handle, or 0 when the control bank is too small or already has a worker (an unknown
// bitmap or size starts a worker that fails).
KV_EXPORT int32_t DibToTex_Init(int32_t bitmap, int32_t width, int32_t height, int32_t buffer, int32_t control) {
    BankView bank(control);
    if (!bank.holds(0, kControlSize)) return 0;
    uint8_t* fields = bank.data();
    publishInt(fields, kFailed, 0);
    publishInt(fields, kFinished, 0);
    FIBITMAP* source = registeredBitmap(bitmap);
    auto result = std::make_shared<Conversion>();
    return startPictureWorker(
        control,
        [=] {
            result->scaled = scaledArgb(source, width, height);
            publishInt(fields, kFailed, result->scaled && runtimeCommands().writeArgbRows ? 0 : 1);
            publishInt(fields, kFinished, 1);
        },
        [=] {
            writeInto(result->scaled, buffer);
            unloadBitmap(bitmap);
        });
}

// Waits for the control bank's worker (decoding or conversion) and frees it, a conversion
// first writing its picture into the buffer; 1, or 0 when the bank has none.
KV_EXPORT int32_t DibToTex_End(int32_t control) { return endPictureWorker(control) ? 1 : 0; }
