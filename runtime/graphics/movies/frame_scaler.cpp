// Frame scaling with libswscale straight into a 32-bit canvas's rows when the rectangle
// lies wholly inside it, else into an ARGB buffer whose visible part is then stored.
#include "runtime/graphics/movies/frame_scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "runtime/graphics/canvas/canvas_rect.h"
#include "runtime/graphics/canvas/gx_canvas.h"

namespace tarsk {
namespace {

bool isLayout(const gxPixelFormat& format, PixelLayout layout) { return format == gxPixelFormat::of(layout); }

// Gives scaled pixels the canvas's stored form in place: no alpha for X8R8G8B8, opaque
// for A8R8G8B8 (a loop the compiler vectorises).
void storeInPlace(uint32_t* row, int32_t count, bool keepsAlpha) {
    if (keepsAlpha) {
        for (int32_t i = 0; i < count; ++i) row[i] |= 0xFF000000u;
    } else {
        for (int32_t i = 0; i < count; ++i) row[i] &= 0x00FFFFFFu;
    }
}

}  // namespace

FrameScaler::~FrameScaler() { sws_freeContext(context_); }

void FrameScaler::draw(const AVFrame& frame, gxCanvas& canvas, int32_t x, int32_t y, int32_t width,
                       int32_t height) {
    CanvasRect rect{std::max(x, 0), std::max(y, 0), int32_t(std::min<int64_t>(int64_t(x) + width, canvas.width())),
                    int32_t(std::min<int64_t>(int64_t(y) + height, canvas.height()))};
    if (width <= 0 || height <= 0 || rect.empty()) return;
    context_ = sws_getCachedContext(context_, frame.width, frame.height, AVPixelFormat(frame.format), width, height,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_ || !canvas.beginAccess()) return;
    bool xrgb = isLayout(canvas.format(), PixelLayout::kX8R8G8B8);
    bool argb = isLayout(canvas.format(), PixelLayout::kA8R8G8B8);
    bool whole = rect.left == x && rect.top == y && rect.right - x == width && rect.bottom - y == height;
    if ((xrgb || argb) && whole) {
        uint8_t* planes[4] = {canvas.lockedRow(y) + size_t(x) * 4, nullptr, nullptr, nullptr};
        int pitches[4] = {canvas.lockedPitch(), 0, 0, 0};
        sws_scale(context_, frame.data, frame.linesize, 0, frame.height, planes, pitches);
        for (int32_t row = rect.top; row < rect.bottom; ++row)
            storeInPlace(reinterpret_cast<uint32_t*>(canvas.lockedRow(row)) + x, width, argb);
    } else {
        pixels_.resize(size_t(width) * size_t(height));
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels_.data()), nullptr, nullptr, nullptr};
        int pitches[4] = {width * 4, 0, 0, 0};
        sws_scale(context_, frame.data, frame.linesize, 0, frame.height, planes, pitches);
        for (int32_t row = rect.top; row < rect.bottom; ++row) {
            const uint32_t* source = pixels_.data() + size_t(row - y) * size_t(width);
            if (xrgb || argb) {
                auto* target = reinterpret_cast<uint32_t*>(canvas.lockedRow(row)) + rect.left;
                std::copy(source + (rect.left - x), source + (rect.right - x), target);
                storeInPlace(target, rect.right - rect.left, argb);
            } else {
                for (int32_t column = rect.left; column < rect.right; ++column)
                    canvas.pokePixelFast(column, row, source[column - x] | 0xFF000000u);
            }
        }
    }
    canvas.endAccess();
    canvas.touch(rect);
}

}  // namespace tarsk
