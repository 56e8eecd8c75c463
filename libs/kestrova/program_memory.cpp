// Bank views, checked reads of program addresses and string results.
#include "program_memory.h"

#include <sys/uio.h>
#include <unistd.h>

namespace kestrova {

BankView::BankView(int32_t handle) : handle_(uint32_t(handle)) {
    if (handle_ == 0) return;
    uint32_t record[3];
    if (!readProgramMemory(handle_, record, sizeof record)) {
        handle_ = 0;
        return;
    }
    size_ = record[2];
    data_ = size_ ? reinterpret_cast<uint8_t*>(uintptr_t(record[1])) : nullptr;
    if (size_ && !data_) handle_ = 0, size_ = 0;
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
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(count);
}

const char* stringResult(const std::string& text) {
    thread_local std::string result;
    result = text;
    return result.c_str();
}

}  // namespace kestrova
