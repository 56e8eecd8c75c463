// Int32 fields of a control bank that the program and a library thread both use: a store
// publishes everything written before it, a load sees what was published.
#pragma once

#include <atomic>
#include <cstdint>

namespace kestrova {

// Bank storage and the fields' offsets are multiples of 4.
inline std::atomic_ref<int32_t> sharedInt(uint8_t* bank, uint32_t offset) {
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(bank + offset));
}

inline void publishInt(uint8_t* bank, uint32_t offset, int32_t value) { sharedInt(bank, offset).store(value); }
inline int32_t observeInt(uint8_t* bank, uint32_t offset) { return sharedInt(bank, offset).load(); }

}  // namespace kestrova
