// Fuzzing the MD2 reader: any bytes must read as a model or as none, never crash or read
// outside the input, and a model read must name only vertices and frames it holds.
//
//   md2_model_fuzz [libFuzzer options] CORPUS_FOLDER   (seeds: the assimp-testmodels MD2 files)
#include "runtime/engine3d/loaders/md2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarsk::MD2Data model;
    if (!tarsk::readMD2(data, size, model)) return 0;
    if (model.frameCount() <= 0 || model.packed.size() != size_t(model.frameCount()) * size_t(model.fileVertexCount) ||
        model.coords.size() != model.sources.size())
        __builtin_trap();
    for (uint16_t source : model.sources)
        if (source >= model.fileVertexCount) __builtin_trap();
    for (uint16_t corner : model.triangles)
        if (corner >= model.vertexCount()) __builtin_trap();
    return 0;
}
