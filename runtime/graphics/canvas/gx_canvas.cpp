/*
 * Wraps one surface, or six cube faces, as a drawable canvas that keeps its format, viewport,
 * origin and the stored forms of ink, paper and mask colour. CPU work goes through cpuPixels,
 * which syncs the surface, or through nested beginAccess/endAccess pairs that expose lockedPixels_
 * and pitch_ to the fast accessors. Each write raises the modification count. On the last unlock
 * that count triggers a rebuild of the lazily made bit mask, which has one bit per pixel that
 * differs from the mask colour. It also triggers mipmap regeneration before a face switch or
 * render. collide and collideRect test that bit mask.
 */
#include "runtime/graphics/canvas/gx_canvas.h"

#include <algorithm>
#include <cstring>

#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/gl/gl_sync.h"
#include "runtime/graphics/canvas/mipmaps.h"
#include "runtime/host/gx_host.h"

namespace tarsk {
namespace {

// The face the constructor receives as its main surface; a cube is rendered through this face.
constexpr int kMainFace = 2;

void reportInternal(const char* text) {
    // Reports are shown only when a host exists; otherwise they are dropped.
    if (gxHost* host = currentHost()) host->showError(text);
}

// A select rather than a branch: sprites mix key and picture pixels finely, and over rows
// known apart the compiler turns the select into vector blends.
template <class Pixel>
void keyedRowApart(Pixel* __restrict dst, const Pixel* __restrict src, int32_t width, Pixel key) {
    // __restrict promises that the rows do not overlap, which keyedRow checks before calling this.
    for (int32_t x = 0; x < width; ++x) dst[x] = src[x] != key ? src[x] : dst[x];
}

// Stores are 4-byte aligned with pitches of whole words, so 16- and 32-bit pixels are
// read as such. Rows of one store may overlap (a canvas drawn onto itself).
template <class Pixel>
void keyedRow(Pixel* dst, const Pixel* src, int32_t width, uint32_t key) {
    // The byte ranges of the two rows are compared. Only when they are disjoint does the
    // restrict-qualified loop run; overlapping rows take the plain forward loop.
    auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    uintptr_t bytes = uintptr_t(width) * sizeof(Pixel);
    if (d + bytes <= s || s + bytes <= d) return keyedRowApart(dst, src, width, Pixel(key));
    for (int32_t x = 0; x < width; ++x)
        if (src[x] != Pixel(key)) dst[x] = src[x];
}

// Copies rows of stored values between stores of one format; with a key, source values
// equal to it are skipped.
void copyStored(const gxPixelFormat& f, uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                int32_t width, int32_t height, bool keyed, uint32_t key) {
    // Unkeyed rows use memmove, so a copy within one store stays correct when the areas overlap.
    // Keyed rows compare raw stored values with the key.
    int32_t bpp = f.bytesPerPixel();
    for (int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        if (!keyed) {
            std::memmove(dst, src, size_t(width) * size_t(bpp));
            continue;
        }
        if (bpp == 4) {
            keyedRow(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(src), width, key);
        } else if (bpp == 2) {
            keyedRow(reinterpret_cast<uint16_t*>(dst), reinterpret_cast<const uint16_t*>(src), width, key);
        } else {
            for (int32_t x = 0; x < width; ++x) {
                uint32_t v = f.readStored(src + x * bpp);
                if (v != key) f.writeStored(dst + x * bpp, v);
            }
        }
    }
}

// Between different formats every pixel goes through ARGB.
void copyConverted(const gxPixelFormat& df, uint8_t* dst, int32_t dstPitch, const gxPixelFormat& sf,
                   const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height, bool keyed, uint32_t key) {
    int32_t dbpp = df.bytesPerPixel(), sbpp = sf.bytesPerPixel();
    for (int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* s = src + x * sbpp;
            // The key is matched on the source's stored value, before conversion, so a near colour
            // that converts onto the key is still copied.
            if (keyed && sf.readStored(s) == key) continue;
            df.write(dst + x * dbpp, sf.read(s));
        }
    }
}

}  // namespace

// A cube is formed only with CV_CUBE and exactly five other faces: surface goes to index 2 and the
// others fill 0, 1, 3, 4 and 5 in order, with face 1 current. Otherwise CV_CUBE is cleared and the
// single surface is used. Size and format come from the current surface.
gxCanvas::gxCanvas(gxDisplay* display, std::shared_ptr<Surface> surface, int32_t flags,
                   std::vector<std::shared_ptr<Surface>> otherFaces, gxFont* font)
    : flags_(flags), display_(display), font_(font) {
    if ((flags & CV_CUBE) && otherFaces.size() == 5) {
        faces_[kMainFace] = std::move(surface);
        for (int i = 0, k = 0; i < 6; ++i)
            if (i != kMainFace) faces_[i] = std::move(otherFaces[k++]);
        current_ = faces_[1].get();
    } else {
        flags_ &= ~CV_CUBE;
        main_ = std::move(surface);
        current_ = main_.get();
    }
    width_ = current_->width();
    height_ = current_->height();
    format_ = current_->format;
    // Words per mask row: one for each 32 pixels, rounded up, plus one. A width of 40 gives 71/32
    // + 1, which is 3.
    maskRow_ = size_t(width_ + 31) / 32 + 1;
    viewport_ = {0, 0, width_, height_};
    if (format_.valid()) {
        inkStored_ = format_.toStored(inkArgb_);
        // The paper starts as opaque black. The stored values stay at their defaults when the
        // format is invalid.
        paperStored_ = format_.toStored(0xFF000000u);
    }
    if ((flags_ & CV_TEXTURE) && current_->levels.size() > 1) regenerateMipmaps();
}

gxCanvas::~gxCanvas() = default;

uint8_t* gxCanvas::cpuPixels() {
    syncForCpu(*current_);
    return current_->pixels();
}

// Syncs only rect, but still returns the base of the store, so callers add the row and column
// offsets themselves.
uint8_t* gxCanvas::cpuPixels(const CanvasRect& rect) {
    syncRectForCpu(*current_, rect);
    return current_->pixels();
}

// Only the stored key changes; an existing bit mask is not rebuilt here.
void gxCanvas::setKeyColour(uint32_t argb) {
    if (format_.valid()) maskStored_ = format_.toStored(argb);
}

// The ink is made opaque, and its ARGB form is kept so that it can be read back.
void gxCanvas::setInk(uint32_t argb) {
    inkArgb_ = argb | 0xFF000000u;
    if (format_.valid()) inkStored_ = format_.toStored(inkArgb_);
}

void gxCanvas::setPaper(uint32_t argb) {
    if (format_.valid()) paperStored_ = format_.toStored(argb | 0xFF000000u);
}

// The viewport is in store coordinates, clamped to the canvas, with the sum taken in 64 bits. On a
// 20x50 canvas, clipTo(-10, 5, 30, 100) gives {0, 5, 20, 50}. An empty result becomes all zeros.
void gxCanvas::clipTo(int32_t x, int32_t y, int32_t width, int32_t height) {
    int64_t left = std::max(x, 0), top = std::max(y, 0);
    int64_t right = std::min<int64_t>(int64_t(x) + width, width_), bottom = std::min<int64_t>(int64_t(y) + height, height_);
    if (right <= left || bottom <= top) {
        viewport_ = {};
        return;
    }
    viewport_ = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
}

// Only the viewport is filled with the paper, though the whole surface is synced for the CPU.
void gxCanvas::clear() {
    if (!format_.valid() || viewport_.empty()) return;
    uint8_t* pixels = cpuPixels();
    int32_t bpp = format_.bytesPerPixel(), pitch = current_->pitch();
    for (int32_t y = viewport_.top; y < viewport_.bottom; ++y) {
        uint8_t* row = pixels + size_t(y) * pitch + size_t(viewport_.left) * bpp;
        int32_t count = viewport_.right - viewport_.left;
        if (bpp == 4) {
            std::fill_n(reinterpret_cast<uint32_t*>(row), count, paperStored_);
        } else {
            for (int32_t x = 0; x < count; ++x) format_.writeStored(row + x * bpp, paperStored_);
        }
    }
    changed();
    if (hasMask()) updateBitMask(viewport_);
}

// The destination position is x plus the origin, less the source's handle. The copy is clipped
// first to this viewport, shifting the source edges by the same amounts, then to the source's
// bounds, shifting the destination edges alike. For example, dl of -3 with sl of 10 becomes dl 0
// and sl 13. A non-solid copy skips the source's mask colour.
void gxCanvas::copyArea(int32_t x, int32_t y, gxCanvas* source, int32_t sx, int32_t sy, int32_t width,
                        int32_t height, bool solid) {
    if (!source || !format_.valid() || !source->format_.valid()) return;
    int64_t dl = int64_t(x) + originX_ - source->handleX_, dt = int64_t(y) + originY_ - source->handleY_;
    int64_t dr = dl + width, db = dt + height;
    int64_t sl = sx, st = sy, sr = int64_t(sx) + width, sb = int64_t(sy) + height;
    // Clip to this viewport, moving the source edges alike; then to the whole source.
    auto clipEdges = [](int64_t& al, int64_t& at, int64_t& ar, int64_t& ab, int64_t& bl, int64_t& bt, int64_t& br,
                        int64_t& bb, const CanvasRect& to) {
        if (al < to.left) bl += to.left - al, al = to.left;
        if (at < to.top) bt += to.top - at, at = to.top;
        if (ar > to.right) br -= ar - to.right, ar = to.right;
        if (ab > to.bottom) bb -= ab - to.bottom, ab = to.bottom;
        return ar > al && ab > at;
    };
    if (!clipEdges(dl, dt, dr, db, sl, st, sr, sb, viewport_)) return;
    if (!clipEdges(sl, st, sr, sb, dl, dt, dr, db, CanvasRect{0, 0, source->width_, source->height_})) return;
    int32_t w = int32_t(dr - dl), h = int32_t(db - dt);
    const uint8_t* src = source->cpuPixels({int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)}) +
                         st * source->current_->pitch() + sl * source->format_.bytesPerPixel();
    uint8_t* dst = cpuPixels({int32_t(dl), int32_t(dt), int32_t(dr), int32_t(db)}) + dt * current_->pitch() +
                   dl * format_.bytesPerPixel();
    if (source->format_ == format_) {
        copyStored(format_, dst, current_->pitch(), src, source->current_->pitch(), w, h, !solid, source->maskStored_);
    } else {
        copyConverted(format_, dst, current_->pitch(), source->format_, src, source->current_->pitch(), w, h, !solid,
                      source->maskStored_);
    }
    changed();
    if (hasMask()) updateBitMask({int32_t(dl), int32_t(dt), int32_t(dr), int32_t(db)});
}

// Locks nest. Only the first level maps the pixels and records the modification count. An invalid
// format fails without changing the depth.
bool gxCanvas::beginAccess() {
    if (!format_.valid()) return false;
    if (++lockDepth_ == 1) {
        lockedPixels_ = cpuPixels();
        pitch_ = current_->pitch();
        lockModCount_ = modificationCount();
    }
    return true;
}

// An unmatched call does nothing. On the last unlock, any change made while locked rebuilds the
// whole mask. lockModCount_ is updated first; updateBitMask then locks again to depth 2, where
// this check is skipped.
void gxCanvas::endAccess() {
    if (lockDepth_ == 0) return;
    if (lockDepth_ == 1 && hasMask() && modificationCount() != lockModCount_) {
        lockModCount_ = modificationCount();
        updateBitMask({0, 0, width_, height_});
    }
    if (--lockDepth_ == 0) lockedPixels_ = nullptr;
}

// The origin is added before the viewport test; outside, or with an invalid format, the mask
// colour is returned.
uint32_t gxCanvas::peekPixel(int32_t x, int32_t y) {
    x += originX_;
    y += originY_;
    if (!inViewport(x, y) || !beginAccess()) return keyColour();
    uint32_t argb = peekPixelFast(x, y);
    endAccess();
    return argb;
}

void gxCanvas::pokePixel(int32_t x, int32_t y, uint32_t argb) {
    x += originX_;
    y += originY_;
    if (!inViewport(x, y) || !beginAccess()) return;
    pokePixelFast(x, y, argb);
    endAccess();
}

// Each point takes its own canvas's origin and must lie in that canvas's viewport. The source is
// locked only after this canvas's lock has succeeded.
void gxCanvas::transferPixel(int32_t x, int32_t y, gxCanvas* source, int32_t sx, int32_t sy) {
    if (!source) return;
    x += originX_;
    y += originY_;
    sx += source->originX_;
    sy += source->originY_;
    if (!inViewport(x, y) || !source->inViewport(sx, sy)) return;
    if (!beginAccess()) return;
    if (source->beginAccess()) {
        transferPixelFast(x, y, source, sx, sy);
        source->endAccess();
    }
    endAccess();
}

// Both canvases must be locked, and this canvas's bpp is used for both stores, so their formats
// must match.
void gxCanvas::transferPixelFast(int32_t x, int32_t y, gxCanvas* source, int32_t sx, int32_t sy) {
    int32_t bpp = format_.bytesPerPixel();
    format_.writeStored(lockedPixels_ + x * bpp + y * pitch_,
                        format_.readStored(source->lockedPixels_ + sx * bpp + sy * source->pitch_));
    changed();
}

// Bits run from the most significant end: pixel 32k goes to bit 31 of word k. The comparison uses
// RGB only, ignoring alpha. Whole words are recomputed, so a rect from 40 to 70 refreshes words 1
// and 2, which are pixels 32..95. Pixels past the width become 0 bits.
void gxCanvas::updateBitMask(const CanvasRect& rect) {
    if (rect.empty() || mask_.empty() || !beginAccess()) return;
    uint32_t key = format_.toArgb(maskStored_) & 0xFFFFFFu;
    int32_t bpp = format_.bytesPerPixel();
    for (int32_t y = std::max(rect.top, 0); y < std::min(rect.bottom, height_); ++y) {
        const uint8_t* row = lockedPixels_ + size_t(y) * pitch_;
        for (int32_t k = std::max(rect.left, 0) / 32; k < (std::min(rect.right, width_) + 31) / 32; ++k) {
            uint32_t word = 0;
            for (int32_t i = 0, px = 32 * k; i < 32; ++i, ++px) {
                word <<= 1;
                if (px < width_ && (format_.read(row + px * bpp) & 0xFFFFFFu) != key) word |= 1;
            }
            size_t at = size_t(y) * maskRow_ + size_t(k);
            if (size_t(k) >= maskRow_ || at >= mask_.size()) {
                reportInternal("gxCanvas::updateBitMask dest out of range");
                continue;
            }
            mask_[at] = word;
        }
    }
    endAccess();
}

// Counts a change made to rect, and refreshes the mask over it.
void gxCanvas::touch(const CanvasRect& rect) {
    changed();
    if (hasMask()) updateBitMask(rect);
}

void gxCanvas::ensureMask() {
    if (!mask_.empty() || !format_.valid()) return;
    // Made on first need; a zero height leaves it empty.
    mask_.assign(maskRow_ * size_t(height_), 0);
    if (mask_.empty()) return;
    updateBitMask({0, 0, width_, height_});
}

// A read outside the mask is reported, sets fault and gives 0, so it never counts as a hit.
uint32_t gxCanvas::maskWord(size_t row, int32_t word, bool& fault) const {
    if (word < 0) {
        reportInternal("gxCanvas::collide row underflow");
        fault = true;
        return 0;
    }
    size_t at = row * maskRow_ + size_t(word);
    if (size_t(word) >= maskRow_ || at >= mask_.size()) {
        reportInternal("gxCanvas::collide row overflow");
        fault = true;
        return 0;
    }
    return mask_[at];
}

// Once the boxes overlap, both positions are shifted so that the lower one sits at 0, and a
// becomes the canvas further left. s is b's bit offset inside a's words, and k0 and k1 are a's
// words holding b's first column and the last shared column. Each of b's words is shifted right by
// s, with the low bits of the previous word carried in. For x1 = 0, x2 = 40 and two 64-wide
// canvases: s is 8, k0 and k1 are both 1, and b's pixel 0 lands on bit 23 of a's word 1, which is
// pixel 40.
bool gxCanvas::collide(int32_t x1, int32_t y1, gxCanvas* other, int32_t x2, int32_t y2, bool boxOnly) {
    if (!other) return false;
    // Any int32 position may come in: the box test runs in 64 bits, and overlapping boxes
    // are then moved near 0 together, where the rest cannot overflow.
    int64_t left1 = int64_t(x1) - handleX_, top1 = int64_t(y1) - handleY_;
    int64_t left2 = int64_t(x2) - other->handleX_, top2 = int64_t(y2) - other->handleY_;
    if (left1 + width_ <= left2 || left2 + other->width_ <= left1 || top1 + height_ <= top2 ||
        top2 + other->height_ <= top1)
        return false;
    if (boxOnly) return true;
    int64_t baseX = std::min(left1, left2), baseY = std::min(top1, top2);
    x1 = int32_t(left1 - baseX), y1 = int32_t(top1 - baseY), x2 = int32_t(left2 - baseX), y2 = int32_t(top2 - baseY);
    ensureMask();
    other->ensureMask();
    if (!hasMask() || !other->hasMask()) return false;
    gxCanvas* a = this;
    gxCanvas* b = other;
    if (x1 > x2) std::swap(a, b), std::swap(x1, x2), std::swap(y1, y2);
    int32_t right = std::min(x1 + a->width_, x2 + b->width_) - 1;
    int32_t top = std::max(y1, y2), bottom = std::min(y1 + a->height_, y2 + b->height_);
    int32_t s = (x2 - x1) % 32, k0 = (x2 - x1) / 32, k1 = (right - x1) / 32;
    // Clears the bits of the last word that lie past the shared right column.
    uint32_t edge = ~0u << (31 - (right - x1) % 32);
    bool fault = false;
    for (int32_t y = top; y < bottom; ++y) {
        size_t rowA = size_t(y - y1), rowB = size_t(y - y2);
        uint32_t carry = 0;
        for (int32_t j = 0; j < k1 - k0; ++j) {
            uint32_t bw = b->maskWord(rowB, j, fault);
            if (a->maskWord(rowA, k0 + j, fault) & (carry | (bw >> s))) return true;
            carry = s > 0 ? bw << (32 - s) : 0;
        }
        uint32_t bw = b->maskWord(rowB, k1 - k0, fault);
        if (a->maskWord(rowA, k1, fault) & (carry | (bw >> s)) & edge) return true;
    }
    return false;
}

// The overlap is turned into columns and rows of this canvas. leftMask and rightMask trim the
// first and last words: with left 5 and right 40, words 0 and 1 are kept for pixels 5..31 and
// 32..39.
bool gxCanvas::collideRect(int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t rwidth, int32_t rheight,
                           bool boxOnly) {
    // In 64 bits: any int32 position and size may come in. The overlap, relative to the
    // canvas, lies within it.
    int64_t left0 = int64_t(x) - handleX_, top0 = int64_t(y) - handleY_;
    int64_t rright = int64_t(rx) + rwidth, rbottom = int64_t(ry) + rheight;
    if (rright <= left0 || left0 + width_ <= rx || rbottom <= top0 || top0 + height_ <= ry) return false;
    if (boxOnly) return true;
    ensureMask();
    if (!hasMask()) return false;
    int32_t left = int32_t(std::max<int64_t>(rx, left0) - left0), right = int32_t(std::min(rright, left0 + width_) - left0);
    int32_t top = int32_t(std::max<int64_t>(ry, top0) - top0), bottom = int32_t(std::min(rbottom, top0 + height_) - top0);
    if (right <= left || bottom <= top) return false;  // a rectangle of negative size
    uint32_t leftMask = 0xFFFFFFFFu >> (left % 32), rightMask = ~0u << (31 - (right - 1) % 32);
    int32_t first = left / 32, last = (right - 1) / 32;
    bool fault = false;
    for (int32_t row = top; row < bottom; ++row) {
        for (int32_t k = first; k <= last; ++k) {
            uint32_t word = maskWord(size_t(row), k, fault);
            if (k == first) word &= leftMask;
            if (k == last) word &= rightMask;
            if (word) return true;
        }
    }
    return false;
}

// Cubes keep no copy, and no copy is made for a surface already in system memory. Each call
// refreshes an existing copy with the current levels.
void gxCanvas::keepCopy() {
    if (flags_ & CV_CUBE) return;
    if (!backup_) {
        if (current_->systemMemory) return;
        backup_ = std::make_unique<Surface>();
        backup_->format = current_->format;
        backup_->fourCC = current_->fourCC;
        backup_->systemMemory = true;
    }
    syncForCpu(*current_);
    backup_->levels = current_->levels;
}

// Counts as a modification, so mipmaps are rebuilt on the next render.
void gxCanvas::restoreCopy() {
    if (!backup_) return;
    syncForCpu(*current_);
    current_->levels = backup_->levels;
    changed();
}

void gxCanvas::exchangeSurfaces(gxCanvas& other) {
    // Only the main surfaces are swapped, and nothing is done when either canvas is a cube.
    if ((flags_ | other.flags_) & CV_CUBE) return;
    std::swap(main_, other.main_);
    current_ = main_.get();
    other.current_ = other.main_.get();
}

// Only marks the current surface as wanting depth, and always reports success.
bool gxCanvas::attachDepthBuffer() {
    current_->gl.wantsDepth = true;
    return true;
}

void gxCanvas::detachDepthBuffer() { current_->gl.wantsDepth = false; }

// Mipmaps of the face being left are rebuilt if it changed. If the canvas is locked, the lock is
// moved onto the new face.
void gxCanvas::selectFace(int32_t index) {
    if (!(flags_ & CV_CUBE) || index < 0 || index > 5) return;
    if (modificationCount() != mipmapModCount_) regenerateMipmaps();
    current_ = faces_[size_t(index)].get();
    if (lockDepth_ > 0) {
        lockedPixels_ = cpuPixels();
        pitch_ = current_->pitch();
    }
}

// A change since the last rebuild regenerates the current surface's mipmaps. A cube always returns
// its main face, whichever face is current.
Surface& gxCanvas::renderSurface() {
    if (modificationCount() != mipmapModCount_) regenerateMipmaps();
    return (flags_ & CV_CUBE) ? *faces_[kMainFace] : *main_;
}

void gxCanvas::regenerateMipmaps() {
    // The count is recorded first, so a surface with an invalid format or a single level also
    // counts as up to date.
    mipmapModCount_ = modificationCount();
    if (!format_.valid() || current_->levels.size() < 2) return;
    syncForCpu(*current_);
    buildMipmaps(*current_);
    ++current_->version;
}

}  // namespace tarsk
