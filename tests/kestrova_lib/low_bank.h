// Banks as the runtime lays them out (record and storage below 4 GiB), for calling the
// outside libraries without a running program.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace tarsk::test {

// A bank is a 16-byte record followed by its data in one anonymous mapping, and it is freed with
// the same length when destroyed.
class LowBank {
public:
    explicit LowBank(uint32_t size) : size_(size) {
        // MAP_32BIT keeps the mapping below 4 GiB so the record address and the data address both
        // fit in 32-bit ints. The 16 spare bytes after the data let a test touch a few bytes past
        // size inside the mapping.
        mapped_ = mmap(nullptr, kRecord + size + 16, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        auto* record = static_cast<uint32_t*>(mapped_);
        // The record holds 0, then the data address, then the size twice.
        record[0] = 0;
        record[1] = uint32_t(uintptr_t(bytes()));
        record[2] = size;
        record[3] = size;
    }
    ~LowBank() { munmap(mapped_, kRecord + size_ + 16); }
    LowBank(const LowBank&) = delete;
    LowBank& operator=(const LowBank&) = delete;

    // The handle is the record's address, which is exact because the mapping lies below 4 GiB.
    int32_t handle() const { return int32_t(uintptr_t(mapped_)); }
    uint8_t* bytes() const { return static_cast<uint8_t*>(mapped_) + kRecord; }
    uint32_t size() const { return size_; }
    int32_t intAt(uint32_t offset) const {
        int32_t v;
        std::memcpy(&v, bytes() + offset, 4);
        return v;
    }
    void setInt(uint32_t offset, int32_t v) { std::memcpy(bytes() + offset, &v, 4); }
    std::string text() const { return std::string(reinterpret_cast<const char*>(bytes())); }

private:
    static constexpr uint32_t kRecord = 16;
    void* mapped_;
    uint32_t size_;
};

}  // namespace tarsk::test
