// The webcam capture library: the device list, the test pattern device captured into
// a pixel buffer, and what it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "escapi.h"
#include "low_bank.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

// Checks the webcam capture library with no real devices: the fixture points
// TARSK_VIDEO_DEVICE_FOLDER at an empty temporary folder and builds a 12-byte parameter record
// that holds the pixel buffer's address, the width and the height. The built-in test pattern
// device is switched on only through TARSK_WEBCAM_TEST_PATTERN, before initCOM is called. Tests
// then open device 0 with the record, ask for frames with doCapture, poll isCaptureDone, and read
// the frame back out of the pixel buffer. The buffer is kWidth by kHeight pixels of 4 bytes each,
// 76800 bytes in all.
constexpr int32_t kWidth = 160, kHeight = 120;

class Webcam : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name includes the process id, so parallel test processes each get their own
        // empty folder.
        noDevices = std::filesystem::temp_directory_path() / ("escapi_" + std::to_string(getpid()));
        std::filesystem::create_directories(noDevices);
        setenv("TARSK_VIDEO_DEVICE_FOLDER", noDevices.c_str(), 1);
        // Record layout: the buffer address cut to 32 bits at offset 0, the width at 4 and the
        // height at 8.
        parameters.setInt(0, int32_t(uintptr_t(pixels.bytes())));
        parameters.setInt(4, kWidth);
        parameters.setInt(8, kHeight);
    }
    void TearDown() override {
        // Closes device 0 in case a test left it open; the result is ignored because most tests
        // have already closed it.
        deinitCapture(0);
        unsetenv("TARSK_WEBCAM_TEST_PATTERN");
        std::filesystem::remove_all(noDevices);
    }
    static void usePattern(bool on) {
        if (on) setenv("TARSK_WEBCAM_TEST_PATTERN", "1", 1);
        else unsetenv("TARSK_WEBCAM_TEST_PATTERN");
        // A failed ASSERT here returns only from this helper, not from the calling test, so the
        // test goes on after the failure is reported.
        ASSERT_EQ(initCOM(), 1);
    }
    // Pixels are 4 bytes each, row-major: for example, (19, 89) is read at byte (89 * 160 + 19) *
    // 4 = 57036.
    uint32_t pixel(int x, int y) const { return uint32_t(pixels.intAt(uint32_t((y * kWidth + x) * 4))); }
    ::testing::AssertionResult captured() {
        if (doCapture(0) != 1) return ::testing::AssertionFailure() << "doCapture refused";
        // Polls isCaptureDone until it reports 1, giving up at the waitFor limit of 10000.
        return waitFor("a captured frame", [] { return isCaptureDone(0) == 1; }, 10000);
    }
    std::filesystem::path noDevices;
    LowBank pixels{kWidth * kHeight * 4}, parameters{12};
};

TEST_F(Webcam, WithoutDevicesNothingOpens) {
    usePattern(false);
    EXPECT_EQ(countCaptureDevices(), 0);
    EXPECT_STREQ(getCaptureDeviceName(0), "");
    EXPECT_EQ(initCapture(0, parameters.handle()), 0);
    EXPECT_EQ(doCapture(0), 0);
    EXPECT_EQ(isCaptureDone(0), 0);
    EXPECT_EQ(deinitCapture(0), 0);
}

TEST_F(Webcam, TestPatternFramesReachThePixelBuffer) {
    usePattern(true);
    ASSERT_EQ(countCaptureDevices(), 1);
    EXPECT_STREQ(getCaptureDeviceName(0), "Test pattern");
    ASSERT_EQ(initCapture(0, parameters.handle()), 1);
    // A second open of a device that is already open is refused and returns 0.
    EXPECT_EQ(initCapture(0, parameters.handle()), 0);  // already open
    EXPECT_EQ(isCaptureDone(0), 0);                     // nothing asked for yet

    ASSERT_TRUE(captured());
    // Eight bars, each 160 / 8 = 20 pixels wide: each one is checked at its first column on row 0
    // and at its last column on row 89.
    const uint32_t bars[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
    for (int bar = 0; bar < 8; ++bar) {
        EXPECT_EQ(pixel(bar * 20, 0), bars[bar]) << bar;
        EXPECT_EQ(pixel(bar * 20 + 19, 89), bars[bar]) << bar;
    }
    // The moving block: at the left in the first frame, one block (10 pixels) on in the next.
    struct Row {
        int x;
        uint32_t first, second;
    } block[] = {{0, 0xFFFFFFFF, 0xFF000000}, {9, 0xFFFFFFFF, 0xFF000000}, {10, 0xFF000000, 0xFFFFFFFF},
                 {19, 0xFF000000, 0xFFFFFFFF}, {20, 0xFF000000, 0xFF000000}};
    // In the first frame the block covers columns 0 to 9 on row 119; column 20 being dark in both
    // frames bounds the block to one 10-pixel step.
    for (const Row& r : block) EXPECT_EQ(pixel(r.x, 119), r.first) << r.x;
    ASSERT_TRUE(captured());
    for (const Row& r : block) EXPECT_EQ(pixel(r.x, 90), r.second) << r.x;

    EXPECT_EQ(deinitCapture(0), 1);
    // A second close, and a capture after the close, both return 0 because the device is no longer
    // open.
    EXPECT_EQ(deinitCapture(0), 0);
    EXPECT_EQ(doCapture(0), 0);
}

TEST_F(Webcam, UnusableParameterRecordsAreRefused) {
    usePattern(true);
    LowBank shortRecord(8);
    auto record = [&](int32_t address, int32_t width, int32_t height) {
        static LowBank made(12);
        made.setInt(0, address);
        made.setInt(4, width);
        made.setInt(8, height);
        return made.handle();
    };
    auto buffer = int32_t(uintptr_t(pixels.bytes()));
    struct Case {
        const char* what;
        int32_t device, parameters;
    } cases[] = {
        {"no record", 0, 0},
        {"record too short", 0, shortRecord.handle()},
        {"no width", 0, record(buffer, 0, kHeight)},
        {"too tall", 0, record(buffer, kWidth, 5000)},
        {"no buffer", 0, record(0, kWidth, kHeight)},
        {"buffer not in memory", 0, record(4096, kWidth, kHeight)},
        {"no such device", 1, parameters.handle()},
        {"negative device", -1, parameters.handle()},
    };
    // Every case must return 0: "no such device" uses index 1, because the test pattern makes just
    // one device.
    for (const Case& c : cases) EXPECT_EQ(initCapture(c.device, c.parameters), 0) << c.what;
}

}  // namespace
}  // namespace tarsk::test
