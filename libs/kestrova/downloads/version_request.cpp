// The update server's version reply: fetched on a transfer thread into the program's
// 16-byte bank, the first 12 reply bytes at offset 0 and the reply length at offset 12
// (written last, so a non-zero length means the bytes are in place).
#include <map>
#include <memory>
#include <mutex>

#include "program_memory.h"
#include "transfer.h"

using namespace kestrova;

namespace {

constexpr uint32_t kReplyBytes = 12;
constexpr uint32_t kLengthOffset = 12;

struct Requests {
    std::mutex lock;
    int32_t nextHandle = 1;
    std::map<int32_t, std::unique_ptr<Transfer>> running;
};

Requests& requests() {
    static Requests all;
    return all;
}

}  // namespace

// The handle of the request, or 0 when the bank is smaller than 16 bytes.
KV_EXPORT int32_t LoadVersion(int32_t bank, const char* url) {
    BankView view(bank);
    if (!view.holds(0, kLengthOffset + 4)) return 0;
    uint8_t* bytes = view.data();
    std::memset(bytes, 0, kLengthOffset + 4);
    auto deliver = [bytes](const std::string& reply) {
        std::memcpy(bytes, reply.data(), std::min<size_t>(reply.size(), kReplyBytes));
        int32_t length = int32_t(std::min<size_t>(reply.size(), INT32_MAX));
        __atomic_store_n(reinterpret_cast<int32_t*>(bytes + kLengthOffset), length, __ATOMIC_RELEASE);
    };
    Requests& all = requests();
    std::lock_guard<std::mutex> hold(all.lock);
    int32_t handle = all.nextHandle++;
    all.running[handle] = std::make_unique<Transfer>(url ? url : "", deliver);
    return handle;
}

// Ends the request (cancelling it when still running); 1 when the reply had arrived,
// 0 when it failed or was cut short, -1 for an unknown handle.
KV_EXPORT int32_t LoadVersion_CloseThread(int32_t handle) {
    std::unique_ptr<Transfer> transfer;
    {
        Requests& all = requests();
        std::lock_guard<std::mutex> hold(all.lock);
        auto it = all.running.find(handle);
        if (it == all.running.end()) return -1;
        transfer = std::move(it->second);
        all.running.erase(it);
    }
    transfer->cancel();
    transfer->join();
    return transfer->complete() ? 1 : 0;
}
