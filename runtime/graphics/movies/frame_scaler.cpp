// Frame scaling with libswscale straight into a 32-bit canvas's rows when the rectangle
// lies wholly inside it, else into an ARGB buffer whose visible part is then stored. A
// stretch far larger than the canvas scales only the part of the frame that shows.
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

// Above this many scaled pixels (64 MB of ARGB) a clipped stretch is cut to what shows.
constexpr int64_t kMostScaledPixels = 16 << 20;
// The cut keeps whole chroma samples (a 4-pixel grid) and two frame pixels beyond the
// visible edge, so the bilinear filter sees the same neighbours as in the whole stretch.
constexpr int64_t kCutGrid = 4, kCutMargin = 2;

// The part of x, y, width x height inside the canvas.
CanvasRect visibleRect(const gxCanvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height) {
    return {std::max(x, 0), std::max(y, 0), int32_t(std::min<int64_t>(int64_t(x) + width, canvas.width())),
            int32_t(std::min<int64_t>(int64_t(y) + height, canvas.height()))};
}

// The frame pixels [first, last) of a side `size` long stretched to `scaled`, under the
// stretched pixels [from, to).
void frameSpan(int64_t from, int64_t to, int64_t size, int64_t scaled, int64_t& first, int64_t& last) {
    first = std::max<int64_t>(0, from * size / scaled - kCutMargin) / kCutGrid * kCutGrid;
    int64_t end = (to * size + scaled - 1) / scaled + kCutMargin;
    last = std::min<int64_t>(size, (end + kCutGrid - 1) / kCutGrid * kCutGrid);
}

}  // namespace

FrameScaler::~FrameScaler() { sws_freeContext(context_); }

void FrameScaler::draw(const AVFrame& frame, gxCanvas& canvas, int32_t x, int32_t y, int32_t width,
                       int32_t height) {
    if (width <= 0 || height <= 0) return;
    CanvasRect rect = visibleRect(canvas, x, y, width, height);
    if (rect.empty()) return;
    bool whole = rect.left == x && rect.top == y && rect.right - x == width && rect.bottom - y == height;
    if (!whole && int64_t(width) * height > kMostScaledPixels)
        drawVisiblePart(frame, canvas, x, y, width, height, rect);
    else
        scale(frame, canvas, x, y, width, height, rect);
}

void FrameScaler::scale(const AVFrame& frame, gxCanvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                        const CanvasRect& rect) {
    context_ = sws_getCachedContext(context_, frame.width, frame.height, AVPixelFormat(frame.format), width, height,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_ || !canvas.beginAccess()) return;
    bool whole = rect.left == x && rect.top == y && rect.right - x == width && rect.bottom - y == height;
    bool xrgb = isLayout(canvas.format(), PixelLayout::kX8R8G8B8);
    bool argb = isLayout(canvas.format(), PixelLayout::kA8R8G8B8);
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

void FrameScaler::drawVisiblePart(const AVFrame& frame, gxCanvas& canvas, int32_t x, int32_t y, int32_t width,
                                  int32_t height, const CanvasRect& rect) {
    int64_t left, right, top, bottom;
    frameSpan(rect.left - x, rect.right - x, frame.width, width, left, right);
    frameSpan(rect.top - y, rect.bottom - y, frame.height, height, top, bottom);
    AVFrame* part = av_frame_alloc();
    if (!part || av_frame_ref(part, &frame) < 0) {
        av_frame_free(&part);
        return;
    }
    part->crop_left = size_t(left);
    part->crop_right = size_t(frame.width - right);
    part->crop_top = size_t(top);
    part->crop_bottom = size_t(frame.height - bottom);
    if (av_frame_apply_cropping(part, AV_FRAME_CROP_UNALIGNED) >= 0) {
        // The part's place in the whole stretch; far smaller than the limit now.
        int64_t partX = x + left * width / frame.width, partY = y + top * height / frame.height;
        int64_t partRight = x + right * width / frame.width, partBottom = y + bottom * height / frame.height;
        int32_t partWidth = int32_t(partRight - partX), partHeight = int32_t(partBottom - partY);
        CanvasRect shown = visibleRect(canvas, int32_t(partX), int32_t(partY), partWidth, partHeight);
        if (partWidth > 0 && partHeight > 0 && !shown.empty())
            scale(*part, canvas, int32_t(partX), int32_t(partY), partWidth, partHeight, shown);
    }
    av_frame_free(&part);
}

}  // namespace tarsk
