/*
 * BankView reads a bank's three-word record through readProgramMemory, then reads and writes the
 * storage directly with memcpy. readInt and writeInt expect the caller to have checked the offset
 * with holds().
 */
#include "program_bank.h"

#include <sys/uio.h>
#include <unistd.h>

namespace tarsk::libs {

BankView::BankView(int32_t handle) : handle_(uint32_t(handle)) {
    uint32_t record[3];
    // A failed read, or a nonzero size with a null storage address, leaves the view invalid.
    if (!readProgramMemory(handle_, record, sizeof record) || (record[2] != 0 && record[1] == 0)) {
        handle_ = 0;
        return;
    }
    size_ = record[2];
    data_ = reinterpret_cast<uint8_t*>(uintptr_t(record[1]));
}

int32_t BankView::readInt(uint32_t offset) const {
    int32_t value;
    std::memcpy(&value, data_ + offset, sizeof value);
    return value;
}

void BankView::writeInt(uint32_t offset, int32_t value) const { std::memcpy(data_ + offset, &value, sizeof value); }

// The kernel checks the source range, so a wild address fails instead of faulting.
bool readProgramMemory(uint32_t address, void* out, size_t count) {
    if (address == 0) return false;
    iovec local{out, count};
    iovec remote{reinterpret_cast<void*>(uintptr_t(address)), count};
    // Only a full copy counts, so a partial read returns false.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(count);
}

}  // namespace tarsk::libs
