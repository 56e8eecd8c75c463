// Frame scaling with libswscale into an ARGB buffer, then into the canvas's own format.
#include "runtime/graphics/movies/frame_scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "runtime/graphics/canvas/canvas_rect.h"
#include "runtime/graphics/canvas/gx_canvas.h"

namespace tarsk {

FrameScaler::~FrameScaler() { sws_freeContext(context_); }

void FrameScaler::draw(const AVFrame& frame, gxCanvas& canvas, int32_t x, int32_t y, int32_t width,
                       int32_t height) {
    CanvasRect rect{std::max(x, 0), std::max(y, 0), int32_t(std::min<int64_t>(int64_t(x) + width, canvas.width())),
                    int32_t(std::min<int64_t>(int64_t(y) + height, canvas.height()))};
    if (width <= 0 || height <= 0 || rect.empty()) return;
    context_ = sws_getCachedContext(context_, frame.width, frame.height, AVPixelFormat(frame.format), width, height,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_) return;
    pixels_.resize(size_t(width) * size_t(height));
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels_.data()), nullptr, nullptr, nullptr};
    int pitches[4] = {width * 4, 0, 0, 0};
    sws_scale(context_, frame.data, frame.linesize, 0, frame.height, planes, pitches);
    if (!canvas.beginAccess()) return;
    for (int32_t row = rect.top; row < rect.bottom; ++row) {
        const uint32_t* source = pixels_.data() + size_t(row - y) * size_t(width);
        for (int32_t column = rect.left; column < rect.right; ++column)
            canvas.pokePixelFast(column, row, source[column - x] | 0xFF000000u);
    }
    canvas.endAccess();
    canvas.touch(rect);
}

}  // namespace tarsk
