// Fuzzing the .t3d reader: any bytes must read as a model or as none, never crash or
// read outside the input.
//
//   t3d_model_fuzz [libFuzzer options] CORPUS_FOLDER   (seeds: .t3d files written by the loader tests)
#include "runtime/fuzz/model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarsk::ModelFile model;
    if (tarsk::readT3dModel(data, size, model)) tarsk::checkModel(model);
    return 0;
}
