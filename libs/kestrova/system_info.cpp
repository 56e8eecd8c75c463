// The machine's local address, and the background check of whether a drive answers
// (a sleeping or missing drive does not, and the program avoids opening files on it).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/statvfs.h>

#include <array>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "program_memory.h"

using namespace kestrova;

namespace {

// The first IPv4 address of an interface that is up and not the loopback.
std::string localAddress() {
    ifaddrs* list = nullptr;
    std::string address = "127.0.0.1";
    if (getifaddrs(&list) != 0) return address;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        address = text;
        break;
    }
    freeifaddrs(list);
    return address;
}

// Drive letters: C is the file system's root; D onwards the removable mounts, in the
// order the system lists them.
std::string driveRoot(int letter) {
    if (letter == 'C') return "/";
    std::ifstream mounts("/proc/mounts");
    std::string line;
    int next = 'D';
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point;
        fields >> device >> point;
        bool removable = point.rfind("/media/", 0) == 0 || point.rfind("/run/media/", 0) == 0 || point.rfind("/mnt/", 0) == 0;
        if (!removable) continue;
        if (next++ == letter) return point;
    }
    return "";
}

enum class Check { None, Pending, Awake, Asleep };

struct SpinDown {
    std::mutex lock;
    std::array<Check, 26> state{};
};

// Lives as long as the process: a check of a hung drive may outlast the program (the
// library is never unloaded, see CMakeLists.txt).
SpinDown& spinDown() {
    static auto* checks = new SpinDown;
    return *checks;
}

// The drive letter of a device path such as "\\.\D:\", or 0.
int driveLetter(const char* path) {
    std::string text = path ? path : "";
    size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos) return 0;
    int letter = std::toupper(static_cast<unsigned char>(text[colon - 1]));
    return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

}  // namespace

KV_EXPORT const char* KV_GetLocalIp() { return stringResult(localAddress()); }

// Starts the check of the drive in the background; 1 when started, 0 while one is still
// pending or for a path without a drive letter.
KV_EXPORT int32_t KV_SpinDownCheck(const char* devicePath) {
    int letter = driveLetter(devicePath);
    if (!letter) return 0;
    SpinDown& checks = spinDown();
    std::lock_guard<std::mutex> hold(checks.lock);
    Check& state = checks.state[letter - 'A'];
    if (state == Check::Pending) return 0;
    state = Check::Pending;
    std::thread([letter, &checks] {
        std::string root = driveRoot(letter);
        struct statvfs info;
        bool answers = !root.empty() && statvfs(root.c_str(), &info) == 0;
        std::lock_guard<std::mutex> holdResult(checks.lock);
        checks.state[letter - 'A'] = answers ? Check::Awake : Check::Asleep;
    }).detach();
    return 1;
}

// The result once it is in: 1 awake, 0 asleep (or no such drive); -1 while the check
// runs or when none was asked for. Taking a result makes room for the next check.
KV_EXPORT int32_t KV_SpinDownGetResult(const char* devicePath) {
    int letter = driveLetter(devicePath);
    if (!letter) return 0;
    SpinDown& checks = spinDown();
    std::lock_guard<std::mutex> hold(checks.lock);
    Check& state = checks.state[letter - 'A'];
    if (state == Check::None || state == Check::Pending) return -1;
    int32_t result = state == Check::Awake ? 1 : 0;
    state = Check::None;
    return result;
}
