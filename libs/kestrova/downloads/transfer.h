// One HTTP(S) GET on a thread of its own. The body is collected as it arrives and taken
// by the program thread in pieces; a reply other than 2xx, a refused or silent server
// and a stalled transfer end it as a failure within the timeouts below.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrova {

enum class TransferError : int32_t {
    None = 0,
    Connection = 1,  // name not resolved, connection refused or timed out
    Status = 2,      // the server replied, but not with 2xx
    Interrupted = 3, // the transfer broke off or stalled
    Address = 4,     // not an http or https address
    TooLarge = 5,    // the body passed kLargestBody (or its announced length would)
    Cancelled = 6,
    Redirects = 7,   // more than kMostRedirects redirections (a loop)
};

class Transfer {
public:
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kStallSeconds = 10;  // no byte for this long ends the transfer
    static constexpr long kLongestSeconds = 300;  // a transfer still running then ends
    static constexpr long kMostRedirects = 5;
    // Pages and pictures stay far below this; a larger reply is refused before it fills memory.
    static constexpr size_t kLargestBody = 16u << 20;

    // Starts at once; `finished` (optional) runs on the transfer's thread with the whole
    // body when it arrived complete.
    explicit Transfer(std::string url, std::function<void(const std::string&)> finished = {});
    ~Transfer();  // cancels and waits for the thread
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Ends the transfer soon (the thread wakes at once); join() waits for it.
    void cancel();
    void join();

    bool connected() const { return connected_; }  // a 2xx reply has begun
    bool done() const { return done_; }            // complete or failed
    bool complete() const { return done_ && error_ == TransferError::None; }
    TransferError error() const { return error_; }

    // Moves up to `max` received bytes not yet taken to `out`; the count moved.
    size_t take(uint8_t* out, size_t max);
    size_t waiting() const;

private:
    void run();
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);

    std::string url_;
    std::function<void(const std::string&)> finished_;
    void* multi_ = nullptr;
    void* easy_ = nullptr;  // the thread's own handle, while it runs
    mutable std::mutex lock_;
    std::string received_;  // not yet taken
    std::string whole_;     // everything, kept only for `finished_`
    size_t total_ = 0;
    std::atomic<bool> cancelled_{false}, connected_{false}, done_{false};
    std::atomic<TransferError> error_{TransferError::None};
    std::thread thread_;
};

// Prepares the transfer library once; safe from any thread.
void initialiseTransfers();

}  // namespace kestrova
