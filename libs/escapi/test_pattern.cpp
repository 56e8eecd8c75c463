// The test device: frames drawn in process, for machines without a camera.
#include <algorithm>
#include <array>

#include "capture_device.h"

namespace escapi {
namespace {

constexpr std::array<uint32_t, 8> kBars = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                           0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};

class TestPattern final : public CaptureDevice {
public:
    bool open(int width, int height) override {
        width_ = width;
        height_ = height;
        return true;
    }
    bool grab(std::vector<uint32_t>& pixels) override {
        pixels.assign(size_t(width_) * size_t(height_), 0xFF000000);
        int barsEnd = height_ * 3 / 4;
        // The floor of 1 keeps a visible block for widths under 16.
        int block = std::max(width_ / 16, 1);
        // Example at 640 × 480: bars end at row 360, the block is 40 pixels wide, and frame 16
        // gives (16 × 40) % 640 = 0, back at the left edge.
        int blockStart = int((frame_ * int64_t(block)) % width_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                uint32_t& pixel = pixels[size_t(y) * size_t(width_) + size_t(x)];
                // The bar index is x × 8 / width: at width 640, x = 80 starts the second bar, and
                // integer division keeps the index below 8.
                if (y < barsEnd)
                    pixel = kBars[size_t(x) * kBars.size() / size_t(width_)];
                else if (x >= blockStart && x < blockStart + block)
                    pixel = 0xFFFFFFFF;
            }
        ++frame_;
        return true;
    }

private:
    int width_ = 0, height_ = 0;
    int64_t frame_ = 0;
};

}  // namespace

std::unique_ptr<CaptureDevice> makeTestPattern() { return std::make_unique<TestPattern>(); }

}  // namespace escapi
