// Pictures held in a bank, decoded on a worker thread. The control bank (24 bytes) holds
// the data bank's handle at 0; the worker writes the memory handle at 4 (0 again once the
// memory is closed), the decoded bitmap at 16 and last the state at 8: 1 memory not
// opened, 2 type not recognised, 3 decoding failed or the picture too large, 4 done. A
// cancel flag set at 20 before the state arrives makes the worker drop the bitmap.
#include <mutex>

#include "pictures/bitmap_register.h"
#include "pictures/picture_limits.h"
#include "pictures/picture_workers.h"
#include "pictures/shared_flags.h"
#include "program_memory.h"
#include "runtime/graphics/files/bmp_header.h"

using namespace kestrova;

namespace {

enum Field : uint32_t { kDataBank = 0, kMemory = 4, kState = 8, kBitmap = 16, kCancel = 20, kControlSize = 24 };
enum State : int32_t { kWorking = 0, kMemoryNotOpened = 1, kTypeUnknown = 2, kDecodingFailed = 3, kDone = 4 };

void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

// The decoded bitmap of the file, or the state saying why there is none.
State decode(FIMEMORY* memory, const uint8_t* bytes, uint32_t size, FIBITMAP*& bitmap) {
    FREE_IMAGE_FORMAT type = FreeImage_GetFileTypeFromMemory(memory, 0);
    if (type == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(type)) return kTypeUnknown;
    if (!pictureHeaderAllowed(type, memory, bytes, size)) return kDecodingFailed;
    FreeImage_SeekMemory(memory, 0, SEEK_SET);
    bitmap = FreeImage_LoadFromMemory(type, memory, 0);
    if (bitmap && pictureSizeAllowed(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap))) return kDone;
    if (bitmap) FreeImage_Unload(bitmap);
    bitmap = nullptr;
    return kDecodingFailed;
}

int32_t lastMemoryHandle = 0;

// A BMP with a newer info header (108 or 124 bytes), which the image library refuses,
// rewritten with the classic one; empty for any other file.
std::vector<uint8_t> withClassicBmpHeader(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < 18 || bytes[0] != 'B' || bytes[1] != 'M' || (bytes[14] != 108 && bytes[14] != 124)) return {};
    return tarsk::classicBmpBytes(std::vector<uint8_t>(bytes, bytes + size));
}

}  // namespace

// Readies the picture library; 1.
KV_EXPORT int32_t Preload_FreeImage() {
    initialiseLibrary();
    return 1;
}

// Starts decoding the picture in the control bank's data bank; the worker's handle, or 0
// when the control bank is too small or already has a worker.
KV_EXPORT int32_t OpenMemory_Init(int32_t control) {
    BankView bank(control);
    if (!bank.holds(0, kControlSize)) return 0;
    initialiseLibrary();
    uint8_t* fields = bank.data();
    BankView data(bank.readInt(kDataBank));
    for (uint32_t field : {kMemory, kState, kBitmap}) publishInt(fields, field, 0);
    int32_t memoryHandle = ++lastMemoryHandle;
    return startPictureWorker(control, [fields, data, memoryHandle] {
        const uint8_t* bytes = data.valid() ? data.data() : nullptr;
        uint32_t size = data.valid() ? data.size() : 0;
        std::vector<uint8_t> classic = withClassicBmpHeader(bytes, size);
        if (!classic.empty()) bytes = classic.data(), size = uint32_t(classic.size());
        // A memory of no bytes would be opened for writing: such a file has no type either.
        FIMEMORY* memory = size > 0 ? FreeImage_OpenMemory(const_cast<uint8_t*>(bytes), size) : nullptr;
        if (!memory && !(data.valid() && size == 0)) return publishInt(fields, kState, kMemoryNotOpened);
        publishInt(fields, kMemory, memory ? memoryHandle : 0);
        FIBITMAP* bitmap = nullptr;
        State state = memory ? decode(memory, bytes, size, bitmap) : kTypeUnknown;
        if (memory) FreeImage_CloseMemory(memory);
        publishInt(fields, kMemory, 0);
        if (bitmap && observeInt(fields, kCancel) != 0) {
            FreeImage_Unload(bitmap);
            bitmap = nullptr;
        }
        publishInt(fields, kBitmap, bitmap ? registerBitmap(bitmap) : 0);
        publishInt(fields, kState, state);
    });
}

// The width and height of a decoded bitmap; 0 for an unknown handle.
KV_EXPORT int32_t DibWidth(int32_t bitmap) {
    FIBITMAP* known = registeredBitmap(bitmap);
    return known ? int32_t(FreeImage_GetWidth(known)) : 0;
}
KV_EXPORT int32_t DibHeight(int32_t bitmap) {
    FIBITMAP* known = registeredBitmap(bitmap);
    return known ? int32_t(FreeImage_GetHeight(known)) : 0;
}
