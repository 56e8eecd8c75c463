// Fuzzing the .3ds reader: any bytes must read as a model or as none, never crash or
// read outside the input; read with the default (mirroring) mapping, static and not.
//
//   three_ds_model_fuzz [libFuzzer options] CORPUS_FOLDER   (seeds: the .3ds files of assimp-testmodels, glmark2-data)
#include "runtime/engine3d/loaders/loader_matrix.h"
#include "runtime/fuzz/model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tarsk::LoaderMapping mapping(tarsk::defaultLoaderMatrices().at("3ds"));
    for (int32_t flags : {0, tarsk::kLoadStatic, tarsk::kLoadAnimationOnly}) {
        tarsk::ModelFile model;
        if (tarsk::read3dsModel(data, size, mapping, flags, model)) tarsk::checkModel(model);
    }
    return 0;
}
