// Scales a decoded video frame into a canvas rectangle (any stretch), clipped to the canvas.
#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace tarsk {

class gxCanvas;
struct CanvasRect;

class FrameScaler {
public:
    FrameScaler() = default;
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    // Draws `frame` stretched to width x height at x, y of the canvas (no origin or
    // viewport); the parts outside the canvas are left out. Counts the change.
    void draw(const AVFrame& frame, gxCanvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height);

private:
    // Scales the frame to width x height at x, y and stores `rect`, its part inside the canvas.
    void scale(const AVFrame& frame, gxCanvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height,
               const CanvasRect& rect);
    // Scales only the frame's part under `rect`, the visible part of a huge stretch.
    void drawVisiblePart(const AVFrame& frame, gxCanvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                         const CanvasRect& rect);

    SwsContext* context_ = nullptr;
    std::vector<uint32_t> pixels_;  // the scaled frame, ARGB
};

}  // namespace tarsk
