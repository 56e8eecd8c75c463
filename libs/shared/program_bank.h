// What the program hands an outside library: bank handles and raw 32-bit addresses.
// Every bank access goes through a BankView, which keeps offsets inside the bank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarsk::libs {

// A bank as the program's runtime lays it out: the storage address is the word at
// handle + 4 and the addressable size the word at handle + 8. A handle whose record
// cannot be read gives an invalid view.
class BankView {
public:
    explicit BankView(int32_t handle);
    bool valid() const { return handle_ != 0; }
    uint32_t size() const { return size_; }
    uint8_t* data() const { return data_; }
    // True when offset .. offset + count - 1 lies inside the bank.
    bool holds(int64_t offset, int64_t count) const {
        return valid() && offset >= 0 && count >= 0 && offset + count <= int64_t(size_);
    }
    int32_t readInt(uint32_t offset) const;
    void writeInt(uint32_t offset, int32_t value) const;

private:
    uint32_t handle_ = 0;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};

// Copies `count` bytes from a program address; false (nothing copied) when any of
// them is not readable memory.
bool readProgramMemory(uint32_t address, void* out, size_t count);

}  // namespace tarsk::libs
