// Fuzzing the picture readers: any file must give a picture within the canvas limits or
// none, never a crash or a read outside its buffers. Each input is written to a file and
// read as a picture (the type from the contents) and as a DXT file.
//
//   picture_fuzz [libFuzzer options] CORPUS_FOLDER   (seeds: small BMP, PNG, TGA, DDS files)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/graphics/files/dds_file.h"
#include "runtime/graphics/files/picture_file.h"

namespace tarsk {
// The stores made here never reach a GL device.
GlCopy::~GlCopy() {}
}  // namespace tarsk

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/picture_fuzz_" + std::to_string(getpid()) + ".bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (std::optional<tarsk::Picture> picture = tarsk::readPicture(path)) {
        if (!tarsk::fitsCanvas(picture->width, picture->height) ||
            picture->argb.size() != size_t(picture->width) * size_t(picture->height))
            __builtin_trap();
        tarsk::applyAlphaRules(*picture, 0);
    }
    (void)tarsk::readDdsFile(path);
    return 0;
}
