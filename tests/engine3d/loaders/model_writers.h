// Writing small model files for the loader tests: .3ds and .t3d chunk trees built with
// nested begin/end calls, and .x text as given.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace tarsk::test {

class ChunkWriter {
public:
    // .3ds: 16-bit id and 32-bit length counting the header; .t3d: 4-byte tag and 32-bit
    // length of the content.
    void begin3ds(uint16_t id) {
        u16(id);
        open_.push_back({bytes.size(), 6});
        u32(0);
    }
    void beginT3d(const char* tag) {
        bytes.insert(bytes.end(), tag, tag + 4);
        open_.push_back({bytes.size(), 0});
        u32(0);
    }
    void end() {
        Open o = open_.back();
        open_.pop_back();
        // .3ds lengths start at the id, two bytes before the length field.
        uint32_t length = uint32_t(o.header ? bytes.size() - (o.lengthAt - 2) : bytes.size() - (o.lengthAt + 4));
        std::memcpy(&bytes[o.lengthAt], &length, 4);
    }
    void u16(uint16_t v) { put(&v, 2); }
    void u32(uint32_t v) { put(&v, 4); }
    void i32(int32_t v) { put(&v, 4); }
    void f32(float v) { put(&v, 4); }
    void floats(std::initializer_list<float> values) {
        for (float v : values) f32(v);
    }
    void ints(std::initializer_list<int32_t> values) {
        for (int32_t v : values) i32(v);
    }
    void str(const std::string& s) { put(s.c_str(), s.size() + 1); }

    std::vector<uint8_t> bytes;

private:
    struct Open {
        size_t lengthAt;
        uint32_t header;
    };
    void put(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    std::vector<Open> open_;
};

inline void writeFile(const std::string& file, const void* data, size_t size) {
    std::ofstream out(file, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}
inline void writeFile(const std::string& file, const std::vector<uint8_t>& bytes) {
    writeFile(file, bytes.data(), bytes.size());
}
inline void writeFile(const std::string& file, const std::string& text) { writeFile(file, text.data(), text.size()); }

}  // namespace tarsk::test
