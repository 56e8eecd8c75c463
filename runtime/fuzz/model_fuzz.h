// The checks every model reader's fuzz target makes on what a reader delivered: a
// root inside the node list, a parent chain that ends, and children that name nodes.
#pragma once

#include "runtime/engine3d/loaders/model_file.h"

namespace tarsk {

inline void checkModel(const ModelFile& model) {
    if (model.root < 0 || size_t(model.root) >= model.nodes.size()) __builtin_trap();
    for (const ModelNode& node : model.nodes) {
        size_t steps = 0;
        for (int32_t p = node.parent; p >= 0; p = model.nodes[size_t(p)].parent)
            if (++steps > model.nodes.size()) __builtin_trap();  // a cycle
        for (int32_t child : node.children)
            if (child < 0 || size_t(child) >= model.nodes.size()) __builtin_trap();
    }
}

}  // namespace tarsk
