// A rectangle of a canvas's pixels; right and bottom exclusive.
#pragma once

#include <cstdint>

namespace tarsk {

struct CanvasRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(const CanvasRect& r) const {
        return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
    }
};

}  // namespace tarsk
