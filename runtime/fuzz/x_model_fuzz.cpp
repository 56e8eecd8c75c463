// Fuzzing the .x reader (text, binary and compressed encodings and the templates): any
// bytes must read as a model or as none, never crash or read outside the input.
//
//   x_model_fuzz [libFuzzer options] CORPUS_FOLDER   (seeds: the .x files of assimp-testmodels)
#include "runtime/fuzz/model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tarsk::LoaderMapping plain, mirrored(tarsk::math3d::Transform{{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}});
    for (const tarsk::LoaderMapping* mapping : {&plain, &mirrored}) {
        tarsk::ModelFile model;
        if (tarsk::readXModel(data, size, *mapping, 0, model)) tarsk::checkModel(model);
    }
    return 0;
}
