/*
 * Builds the device list: a test pattern entry when its setting is non-empty and not "0", then
 * every videoN node in a folder that answers as a V4L2 capture device, in numeric order.
 * makeDevice turns an entry into the matching device.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "capture_device.h"

namespace escapi {

namespace {

// The number of a node named "videoN", or -1.
int videoNumber(const std::string& name) {
    // Only "video" followed by one to four digits counts, so stoi cannot overflow: "video12" gives
    // 12, while "video", "video-1" and "video12345" give -1.
    if (name.rfind("video", 0) != 0 || name.size() == 5) return -1;
    std::string digits = name.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), ::isdigit) || digits.size() > 4) return -1;
    return std::stoi(digits);
}

}  // namespace

std::vector<DeviceEntry> findDevices() {
    std::vector<DeviceEntry> devices;
    const char* pattern = std::getenv("TARSK_WEBCAM_TEST_PATTERN");
    if (pattern && *pattern && std::string(pattern) != "0") devices.push_back({"Test pattern", ""});
    const char* folderSetting = std::getenv("TARSK_VIDEO_DEVICE_FOLDER");
    std::filesystem::path folder = folderSetting && *folderSetting ? folderSetting : "/dev";
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    // The error_code form yields no entries, instead of throwing, when the folder cannot be read.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        int number = videoNumber(entry.path().filename().string());
        if (number >= 0) nodes.emplace_back(number, entry.path().string());
    }
    // Pairs sort by number first, so video2 comes before video10.
    std::sort(nodes.begin(), nodes.end());
    for (const auto& [number, path] : nodes) {
        std::string name = v4l2CaptureName(path);
        if (!name.empty()) devices.push_back({name, path});
    }
    return devices;
}

std::unique_ptr<CaptureDevice> makeDevice(const DeviceEntry& entry) {
    return entry.path.empty() ? makeTestPattern() : makeV4l2Device(entry.path);
}

}  // namespace escapi
