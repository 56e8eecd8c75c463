// Webcams through V4L2, with libv4l2 converting whatever the camera sends to RGB24.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/select.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "capture_device.h"

namespace escapi {
namespace {

constexpr int kFrameWaitSeconds = 2;

// Retries an ioctl interrupted by a signal; any other failure returns -1 to the caller.
int ioctlRetrying(int fd, unsigned long request, void* argument) {
    int result;
    do result = v4l2_ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

class V4l2Device final : public CaptureDevice {
public:
    explicit V4l2Device(std::string path) : path_(std::move(path)) {}
    ~V4l2Device() override {
        if (fd_ >= 0) v4l2_close(fd_);
    }

    bool open(int width, int height) override {
        // The node is opened non-blocking, so a read never waits; waitForFrame does the waiting,
        // with a time limit.
        fd_ = v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK);
        if (fd_ < 0) return false;
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = uint32_t(width);
        format.fmt.pix.height = uint32_t(height);
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        // The driver may change the size asked for; the result counts only if it is still RGB24 at
        // a non-zero size. On failure fd_ stays open until the destructor closes it.
        if (ioctlRetrying(fd_, VIDIOC_S_FMT, &format) == -1 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24 ||
            format.fmt.pix.width == 0 || format.fmt.pix.height == 0)
            return false;
        width_ = width;
        height_ = height;
        // The source size is what the driver gave; grab scales it to width_ × height_, with
        // stride_ at least three bytes per pixel of a row.
        sourceWidth_ = int(format.fmt.pix.width);
        sourceHeight_ = int(format.fmt.pix.height);
        stride_ = std::max<int>(int(format.fmt.pix.bytesperline), sourceWidth_ * 3);
        frame_.resize(size_t(stride_) * size_t(sourceHeight_));
        return true;
    }

    // The camera's frame, scaled (nearest pixel) to the size asked for.
    bool grab(std::vector<uint32_t>& pixels) override {
        if (!waitForFrame()) return false;
        ssize_t got = v4l2_read(fd_, frame_.data(), frame_.size());
        // A read shorter than one row of pixels counts as no frame.
        if (got < ssize_t(sourceWidth_) * 3) return false;
        // Whole rows, plus a last partial row if it holds every pixel: with stride 1920 and 640
        // pixels, 19,700 bytes give 10 rows and 500 bytes, too few for an eleventh.
        int rows = std::min(sourceHeight_, int(got / stride_) + (got % stride_ >= sourceWidth_ * 3 ? 1 : 0));
        pixels.assign(size_t(width_) * size_t(height_), 0xFF000000);
        for (int y = 0; y < height_; ++y) {
            // Nearest pixel: asking 320 × 240 of a 640 × 480 source, row 1 reads source row 2 and
            // column 1 source column 2; rows past what was read stay black.
            int sourceY = y * sourceHeight_ / height_;
            if (sourceY >= rows) break;
            const uint8_t* row = frame_.data() + size_t(sourceY) * size_t(stride_);
            for (int x = 0; x < width_; ++x) {
                const uint8_t* rgb = row + size_t(x * sourceWidth_ / width_) * 3;
                pixels[size_t(y) * size_t(width_) + size_t(x)] = 0xFF000000 | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            }
        }
        return true;
    }

private:
    bool waitForFrame() {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd_, &readable);
        timeval limit{kFrameWaitSeconds, 0};
        int ready;
        do ready = select(fd_ + 1, &readable, nullptr, nullptr, &limit);
        while (ready == -1 && errno == EINTR);
        // False on timeout after kFrameWaitSeconds or on an error, so grab reports no frame.
        return ready > 0;
    }

    std::string path_;
    int fd_ = -1;
    int width_ = 0, height_ = 0, sourceWidth_ = 0, sourceHeight_ = 0, stride_ = 0;
    std::vector<uint8_t> frame_;
};

}  // namespace

std::string v4l2CaptureName(const std::string& path) {
    int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return "";
    v4l2_capability capability{};
    std::string name;
    if (ioctlRetrying(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node rather than the whole
        // device.
        uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
        // Needs video capture plus read or streaming I/O; libv4l2's read can serve a device that
        // only streams.
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & (V4L2_CAP_READWRITE | V4L2_CAP_STREAMING))) {
            // card need not end in a null, so strnlen bounds it by the array's size.
            name.assign(reinterpret_cast<const char*>(capability.card),
                        strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
            if (name.empty()) name = path;
        }
    }
    v4l2_close(fd);
    return name;
}

std::unique_ptr<CaptureDevice> makeV4l2Device(const std::string& path) { return std::make_unique<V4l2Device>(path); }

}  // namespace escapi
