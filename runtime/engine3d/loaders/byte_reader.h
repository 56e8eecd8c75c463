// Bounded little-endian reading of untrusted bytes: every read checks what is left and
// fails (returns false, leaving the position) rather than passing the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/engine3d/world/math3d.h"

namespace tarsk {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t position() const { return at_; }
    size_t size() const { return size_; }
    size_t left() const { return size_ - at_; }
    // Moves to a position within the bytes; false past the end.
    bool seek(size_t position) {
        if (position > size_) return false;
        at_ = position;
        return true;
    }
    bool skip(size_t bytes) { return bytes <= left() && seek(at_ + bytes); }

    bool u8(uint8_t& v) { return take(&v, 1); }
    bool u16(uint16_t& v) { return take(&v, 2); }
    bool u32(uint32_t& v) { return take(&v, 4); }
    bool i32(int32_t& v) { return take(&v, 4); }
    bool f32(float& v) { return take(&v, 4); }
    bool f64(double& v) { return take(&v, 8); }
    bool vec3(math3d::Vec3& v) { return f32(v.x) && f32(v.y) && f32(v.z); }
    // A zero-terminated string; false when no terminator comes before the end.
    bool cstring(std::string& s) {
        const void* end = std::memchr(data_ + at_, 0, left());
        if (!end) return false;
        size_t length = size_t(static_cast<const uint8_t*>(end) - (data_ + at_));
        s.assign(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length + 1;
        return true;
    }
    const uint8_t* here() const { return data_ + at_; }

private:
    bool take(void* v, size_t n) {
        if (n > left()) return false;
        std::memcpy(v, data_ + at_, n);  // the machine is little-endian
        at_ += n;
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace tarsk
