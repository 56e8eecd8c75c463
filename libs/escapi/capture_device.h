// A source of webcam frames: a V4L2 device, or the test pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace escapi {

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    // Opens for frames of `width` × `height`; false when the device does not open.
    virtual bool open(int width, int height) = 0;
    // Takes one frame into `pixels` (width × height, 0xFFRRGGBB, rows top to bottom);
    // false when none comes.
    virtual bool grab(std::vector<uint32_t>& pixels) = 0;
};

struct DeviceEntry {
    std::string name;
    std::string path;  // a V4L2 device node; empty for the test pattern
};

// The devices: the test pattern first when TARSK_WEBCAM_TEST_PATTERN is set, then the
// V4L2 capture devices of /dev (or of TARSK_VIDEO_DEVICE_FOLDER), by number.
std::vector<DeviceEntry> findDevices();
std::unique_ptr<CaptureDevice> makeDevice(const DeviceEntry& entry);

// Eight vertical colour bars (white, yellow, cyan, green, magenta, red, blue, black)
// over the top three quarters; below them, on black, a white block a sixteenth of the
// width wide, at the left in the first frame and one block further right in each next.
std::unique_ptr<CaptureDevice> makeTestPattern();
std::unique_ptr<CaptureDevice> makeV4l2Device(const std::string& path);
// The name of a V4L2 video capture device node, or "" when it is not one.
std::string v4l2CaptureName(const std::string& path);

}  // namespace escapi
