// Fuzzing the draw list reader: any file must be read or refused with a message, never a
// crash, a read outside its buffers or an allocation larger than the file could fill.
//
//   draw_record_fuzz [libFuzzer options] CORPUS_FOLDER   (seeds: files written with
//   TARSK_FRAME_RECORD, such as the window frame benchmark's window_frame.draws)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/engine3d/render/draw_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/draw_record_fuzz_" + std::to_string(getpid()) + ".bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    tarsk::DrawRecord record;
    std::string error;
    if (tarsk::readDrawRecord(path, record, error)) {
        for (const tarsk::RecordedPass& pass : record.passes)
            for (const tarsk::RecordedStep& step : pass.steps)
                for (uint16_t index : step.draw.indices)
                    if (index * tarsk::kDrawRecordVertexBytes >= step.draw.vertices.size()) std::abort();
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
