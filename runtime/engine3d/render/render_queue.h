// What a model's prepare step works with: the view being drawn (frustum, view transform,
// mirror flag, the display that makes driver meshes) and the two queues it fills.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/engine3d/mesh/brush.h"
#include "runtime/engine3d/render/camera.h"

namespace tarsk {

class gxDisplay;
class gxMesh;

// One queued draw: a triangle range of a driver mesh with its brush and the brush's render
// state (valid for the frame; the brush's own when not given).
struct RenderItem {
    gxMesh* mesh;
    int32_t firstVertex, vertexCount, firstTriangle, triangleCount;
    const Brush* brush;
    const BrushRenderState* state = nullptr;
};

struct RenderView {
    Frustum frustum;           // in world space
    math3d::Transform view;    // camera space to world (reflected in a mirror view)
    bool mirror = false;       // the view is seen through a mirror: front faces turn round
    gxDisplay* display = nullptr;
};

struct RenderQueues {
    std::vector<RenderItem> opaque, transparent;
    // Into the transparent queue when the brush's effective blend is not 0.
    void add(RenderItem item) {
        if (!item.state) item.state = &item.brush->renderState();
        (item.state->effectiveBlend ? transparent : opaque).push_back(item);
    }
};

}  // namespace tarsk
