// The exported functions: the device list, and one capture session per open device,
// whose thread takes a frame whenever the program asks for one.
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "capture_device.h"
#include "escapi.h"
#include "program_bank.h"

// Marks each function below as exported from the shared library under its plain C name.
#define ESCAPI_EXPORT extern "C" __attribute__((visibility("default")))

using namespace escapi;

namespace {

// The largest width or height a capture accepts: 4096 × 4096 × 4 bytes is 67,108,864, so the
// buffer size in readParameters stays within 32 bits.
constexpr int32_t kLargestSide = 4096;

// One open device with its own thread. The program's calls and the thread meet through state_,
// which moves Idle → Requested → Captured → Delivered, and back to Requested on each new request,
// all under lock_.
class Session {
public:
    Session(std::unique_ptr<CaptureDevice> device, uint32_t target)
        : device_(std::move(device)), target_(target), thread_([this] { run(); }) {}
    // Setting stopping_ under the lock and then waking makes run() return at its next wait; join
    // waits out any grab already under way.
    ~Session() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // A request while a frame is Captured or Delivered drops that frame: only the next grab is
    // handed over.
    void request() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            state_ = State::Requested;
        }
        wake_.notify_all();
    }

    // Hands a captured frame to the program's pixel buffer, on the caller's thread.
    bool done() {
        std::lock_guard<std::mutex> hold(lock_);
        // Copies once per captured frame; state then stays Delivered, so later calls return true
        // without copying again until the next request.
        if (state_ == State::Captured) {
            std::memcpy(reinterpret_cast<void*>(uintptr_t(target_)), frame_.data(), frame_.size() * 4);
            state_ = State::Delivered;
        }
        return state_ == State::Delivered;
    }

private:
    enum class State { Idle, Requested, Captured, Delivered };

    // A frame that does not come is asked for again until it does or the session ends.
    void run() {
        std::vector<uint32_t> pixels;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stopping_ || state_ == State::Requested; });
            if (stopping_) return;
            // The lock is let go during grab so request(), done() and the destructor are not held
            // up by a slow device.
            hold.unlock();
            bool grabbed = device_->grab(pixels);
            hold.lock();
            // A failed grab leaves state_ Requested, so the loop grabs again at once; the swap
            // hands the old frame's buffer back to pixels for reuse.
            if (grabbed && state_ == State::Requested) {
                frame_.swap(pixels);
                state_ = State::Captured;
            }
        }
    }

    std::unique_ptr<CaptureDevice> device_;
    uint32_t target_;
    std::mutex lock_;
    std::condition_variable wake_;
    State state_ = State::Idle;
    bool stopping_ = false;
    std::vector<uint32_t> frame_;
    // thread_ is declared last, so every other member is initialised before the new thread starts
    // run().
    std::thread thread_;
};

// Devices are found once and cached; a session's number is an index into devices, so the list is
// only refreshed while no session is open.
struct Library {
    std::mutex lock;
    bool found = false;
    std::vector<DeviceEntry> devices;
    std::map<int32_t, std::unique_ptr<Session>> sessions;

    const std::vector<DeviceEntry>& list() {
        if (!found) {
            devices = findDevices();
            found = true;
        }
        return devices;
    }
    bool exists(int32_t device) { return device >= 0 && size_t(device) < list().size(); }
};

Library& library() {
    static Library instance;
    return instance;
}

// The pixel buffer a parameter record describes: its address, width and height, the
// whole buffer readable program memory.
bool readParameters(int32_t parameters, uint32_t& target, int32_t& width, int32_t& height) {
    tarsk::libs::BankView record(parameters);
    if (!record.holds(0, 12)) return false;
    target = uint32_t(record.readInt(0));
    width = record.readInt(4);
    height = record.readInt(8);
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) return false;
    // Example: 640 × 480 gives 1,228,800 bytes; the first and last four-byte words are probed as
    // readable, and the 64-bit sum rejects a buffer that would wrap past the top of the address
    // space.
    uint32_t bytes = uint32_t(width) * uint32_t(height) * 4;
    uint32_t first, last;
    return uint64_t(target) + bytes <= UINT32_MAX && tarsk::libs::readProgramMemory(target, &first, 4) &&
           tarsk::libs::readProgramMemory(target + bytes - 4, &last, 4);
}

// Callers hold library().lock while they use the map and the returned pointer.
Session* session(int32_t device) {
    auto found = library().sessions.find(device);
    return found == library().sessions.end() ? nullptr : found->second.get();
}

}  // namespace

ESCAPI_EXPORT int32_t initCOM() {
    Library& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    if (lib.sessions.empty()) lib.found = false;  // looks again for devices plugged in since
    lib.list();
    return 1;
}

ESCAPI_EXPORT int32_t countCaptureDevices() {
    Library& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    return int32_t(lib.list().size());
}

ESCAPI_EXPORT const char* getCaptureDeviceName(int32_t device) {
    // Each thread has its own copy, so the returned pointer stays valid until the same thread
    // calls again.
    thread_local std::string name;
    Library& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    name = lib.exists(device) ? lib.list()[size_t(device)].name : "";
    return name.c_str();
}

ESCAPI_EXPORT int32_t initCapture(int32_t device, int32_t parameters) {
    Library& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    uint32_t target;
    int32_t width, height;
    if (!lib.exists(device) || session(device) || !readParameters(parameters, target, width, height)) return 0;
    auto capture = makeDevice(lib.list()[size_t(device)]);
    if (!capture->open(width, height)) return 0;
    lib.sessions[device] = std::make_unique<Session>(std::move(capture), target);
    return 1;
}

ESCAPI_EXPORT int32_t doCapture(int32_t device) {
    Library& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    Session* open = session(device);
    if (!open) return 0;
    open->request();
    return 1;
}

ESCAPI_EXPORT int32_t isCaptureDone(int32_t device) {
    Library& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    Session* open = session(device);
    return open && open->done() ? 1 : 0;
}

ESCAPI_EXPORT int32_t deinitCapture(int32_t device) {
    std::unique_ptr<Session> ending;
    {
        // The session leaves the map under the lock but is destroyed after it, so joining its
        // thread, which may be mid-grab, does not block the other calls.
        Library& lib = library();
        std::lock_guard<std::mutex> hold(lib.lock);
        auto found = lib.sessions.find(device);
        if (found == lib.sessions.end()) return 0;
        ending = std::move(found->second);
        lib.sessions.erase(found);
    }
    return 1;  // the session's thread ends as `ending` goes
}
