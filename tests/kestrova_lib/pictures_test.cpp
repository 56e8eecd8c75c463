// Pictures decoded on the helper library's worker through its control bank, and decoded
// bitmaps converted into a locked buffer.
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "kestrova.h"
#include "tests/kestrova_lib/low_bank.h"
#include "tests/kestrova_lib/png_file.h"
#include "tests/kestrova_lib/pixel_canvas.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

// In a decoding control bank, word 0 holds the data bank's handle, and the memory, state, bitmap
// and cancel words follow at the offsets shown. A conversion control bank instead has its finished
// flag at 16 and failed flag at 24. kBitmap and kFinished share 16 because they belong to
// different banks.
enum { kMemory = 4, kState = 8, kBitmap = 16, kCancel = 20, kFinished = 16, kFailed = 24 };


void putBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// A PNG signature and header chunk claiming w × h, with a correct checksum and no pixels.
std::vector<uint8_t> pngHeaderOnly(uint32_t w, uint32_t h) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The header is 16 bytes of signature, length and type, then 13 bytes of IHDR data and a
    // 4-byte CRC, 33 in all.
    file.resize(16 + 13 + 4);
    putBigEndian(file, 16, w);
    putBigEndian(file, 20, h);
    file[24] = 8;  // 8 bits, RGBA
    file[25] = 6;
    // The CRC covers the chunk type and data, 4 + 13 = 17 bytes from offset 12, and is stored
    // right after them.
    putBigEndian(file, 29, uint32_t(crc32(0, file.data() + 12, 17)));
    return file;
}

// A BMP header claiming w × h at 24 bits over a few bytes.
std::vector<uint8_t> bmpHeaderOnly(int32_t w, int32_t h) {
    // A 54-byte header is followed by only 16 bytes of pixels, far fewer than w × h × 3.
    std::vector<uint8_t> file(54 + 16, 0);
    file[0] = 'B';
    file[1] = 'M';
    auto put = [&](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    put(2, uint32_t(file.size()));
    // The pixel data starts at 54, the info header is 40 bytes, and there is 1 plane at 24 bits.
    put(10, 54);
    put(14, 40);
    put(18, uint32_t(w));
    put(22, uint32_t(h));
    file[26] = 1;
    file[28] = 24;
    return file;
}

uint32_t quadrants(int x, int y) {  // 2 × 2 blocks of four colours, half-transparent bottom right
    static const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
    // The block index is row-block × 2 + column-block; for example, (3, 3) gives 1 × 2 + 1 = 3,
    // the half-transparent white.
    return colours[(y / 2) % 2 * 2 + (x / 2) % 2];
}

// A decoding run: the data bank, its control bank and the worker.
struct Decoding {
    std::unique_ptr<LowBank> data;
    LowBank control{24};
    // The state starts at -1 so finish waits for a positive value that only the worker writes. A
    // non-zero Init result means the worker was started.
    explicit Decoding(const std::vector<uint8_t>& file, bool cancelled = false) : data(new LowBank(uint32_t(file.size()))) {
        if (!file.empty()) std::memcpy(data->bytes(), file.data(), file.size());
        control.setInt(0, data->handle());
        control.setInt(kCancel, cancelled ? 1 : 0);
        control.setInt(kState, -1);
        EXPECT_NE(OpenMemory_Init(control.handle()), 0);
    }
    int32_t finish() {
        // A positive state is awaited before DibToTex_End, and the memory word must be cleared
        // back to 0 afterwards.
        EXPECT_TRUE(waitFor("the decoding state", [&] { return control.intAt(kState) > 0; }, 5000));
        EXPECT_EQ(DibToTex_End(control.handle()), 1);
        EXPECT_EQ(control.intAt(kMemory), 0) << "the memory is closed once decoded";
        return control.intAt(kState);
    }
};

// Converts the bitmap into the canvas (w × h) on the worker; the failed flag.
int32_t convertInto(int32_t bitmap, int32_t w, int32_t h) {
    // The canvas is prefilled with a marker and the failed flag starts at -1. Because the marker
    // is still there when the finished flag is 1, the pixels must land during DibToTex_End.
    resetCanvas(w, h, 0x12345678);
    LowBank control(28);
    control.setInt(kFailed, -1);
    EXPECT_NE(DibToTex_Init(bitmap, w, h, kCanvasBuffer, control.handle()), 0);
    EXPECT_TRUE(waitFor("the conversion's finished flag", [&] { return control.intAt(kFinished) == 1; }, 5000));
    EXPECT_EQ(canvasPixel(0, 0), 0x12345678u) << "the worker never writes into the buffer";
    EXPECT_EQ(DibToTex_End(control.handle()), 1);
    EXPECT_EQ(DibWidth(bitmap), 0) << "the converted bitmap is unloaded";
    return control.intAt(kFailed);
}

TEST(Pictures, PngDecodesToItsSizeAndConvertsPixelForPixel) {
    ASSERT_EQ(Preload_FreeImage(), 1);
    Decoding run(pngFile(4, 4, quadrants));
    // State 4 is the one these tests expect whenever a bitmap comes back; failures below give 1, 2
    // or 3.
    ASSERT_EQ(run.finish(), 4);
    int32_t bitmap = run.control.intAt(kBitmap);
    EXPECT_EQ(DibWidth(bitmap), 4);
    EXPECT_EQ(DibHeight(bitmap), 4);
    ASSERT_EQ(convertInto(bitmap, 4, 4), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(canvasPixel(x, y), quadrants(x, y)) << x << "," << y;
}

TEST(Pictures, HalvedSizeAveragesBlocksAndOnePixelPictureConverts) {
    Decoding halved(pngFile(4, 4, quadrants));
    ASSERT_EQ(halved.finish(), 4);
    // Each 2 × 2 block of the picture is one colour, so a half-size pixel equals the block's
    // top-left pixel.
    ASSERT_EQ(convertInto(halved.control.intAt(kBitmap), 2, 2), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(canvasPixel(x, y), quadrants(x * 2, y * 2)) << x << "," << y;

    Decoding single(pngFile(1, 1, [](int, int) { return 0xFF204060u; }));
    ASSERT_EQ(single.finish(), 4);
    int32_t bitmap = single.control.intAt(kBitmap);
    // Width × 1000 + height checks both sizes at once: 1 × 1 gives 1001.
    EXPECT_EQ(DibWidth(bitmap) * 1000 + DibHeight(bitmap), 1001);
    resetCanvas(1, 1);
    // DibToTex converts on the calling thread and leaves the bitmap loaded, so convertInto can
    // still use it afterwards.
    EXPECT_EQ(DibToTex(bitmap, 1, 1, kCanvasBuffer), 1);  // at once, keeping the bitmap
    EXPECT_EQ(canvasPixel(0, 0), 0xFF204060u);
    ASSERT_EQ(convertInto(bitmap, 1, 1), 0);
    EXPECT_EQ(canvasPixel(0, 0), 0xFF204060u);
}

TEST(Pictures, BmpWithTheNewerInfoHeaderDecodesAsItsClassicForm) {
    // Debian's sample (124-byte info header, 23 x 42, 24 bits), as painting programs write them.
    std::ifstream sample("/usr/libexec/installed-tests/SDL2_image/sample.bmp", std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
    ASSERT_GT(file.size(), 18u);
    // Byte 14 is the info header's size field, which must be 124 here.
    ASSERT_EQ(file[14], 124);
    Decoding run(file);
    ASSERT_EQ(run.finish(), 4);
    int32_t bitmap = run.control.intAt(kBitmap);
    EXPECT_EQ(DibWidth(bitmap) * 1000 + DibHeight(bitmap), 23042);
    ASSERT_EQ(convertInto(bitmap, 23, 42), 0);
}

TEST(Pictures, DataThatGivesNoPictureEndsInItsState) {
    std::vector<uint8_t> truncated = pngFile(64, 64, quadrants);
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t state;
    } cases[] = {
        {"no bytes", {}, 2},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}, 2},
        {"a truncated PNG", truncated, 3},
        {"a whole PNG of 16385 x 1", pngFile(16385, 1, quadrants), 3},
    };
    for (const Case& c : cases) {
        Decoding run(c.file);
        EXPECT_EQ(run.finish(), c.state) << c.what;
        EXPECT_EQ(run.control.intAt(kBitmap), 0) << c.what;
    }
}

// The decoding state of the file in a child process whose address space may grow by 256 MiB
// only; a larger allocation ends the child with the sanitizer's out-of-memory failure.
int32_t stateInSmallAddressSpace(const std::vector<uint8_t>& file) {
    // The limit is set in a forked child so the test process keeps its own address space. The
    // child reports only through its exit status.
    pid_t child = fork();
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // The first field of statm is the current size in pages, and the limit is that size plus
        // 256 MiB.
        rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
        rlimit space{limit, limit};
        // Exit status 100 means the limit could not be read or set, and it differs from every
        // decoding state.
        if (pages == 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(100);
        Decoding run(file);
        // The state is polled every 10 ms for up to a scaled 5 seconds, and the child exits with
        // whatever state it sees.
        for (int i = 0; i < scaledMillis(5000) / 10 && run.control.intAt(kState) <= 0; ++i) usleep(10000);
        _exit(run.control.intAt(kState));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives the negated signal number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(Pictures, HugeSizeInAHeaderIsRefusedWithoutAllocatingIt) {
    // A 100000 × 100000 RGBA picture would need 4 × 10¹⁰ bytes, and 30000 × 30000 at 24 bits needs
    // 2.7 × 10⁹, both far beyond the 256 MiB allowed. Getting state 3 shows the size was refused
    // before allocation.
    EXPECT_EQ(stateInSmallAddressSpace(pngHeaderOnly(100000, 100000)), 3);
    EXPECT_EQ(stateInSmallAddressSpace(pngHeaderOnly(16385, 1)), 3);
    EXPECT_EQ(stateInSmallAddressSpace(bmpHeaderOnly(30000, 30000)), 3);
}

TEST(Pictures, ControlWithoutDataBankOrCancelledGivesNoBitmap) {
    LowBank control(24);
    // With no data bank the worker still finishes, and it reports state 1.
    control.setInt(0, 0);
    ASSERT_NE(OpenMemory_Init(control.handle()), 0);
    EXPECT_TRUE(waitFor("the decoding state", [&] { return control.intAt(kState) > 0; }, 5000));
    EXPECT_EQ(DibToTex_End(control.handle()), 1);
    EXPECT_EQ(control.intAt(kState), 1);

    // A cancelled run ends in state 4 but gives no bitmap.
    Decoding cancelled(pngFile(2, 2, quadrants), true);
    EXPECT_EQ(cancelled.finish(), 4);
    EXPECT_EQ(cancelled.control.intAt(kBitmap), 0);

    // A 23-byte bank is one byte short of the 24 the control needs, so both calls refuse it with
    // 0.
    LowBank tooSmall(23);
    EXPECT_EQ(OpenMemory_Init(tooSmall.handle()), 0);
    EXPECT_EQ(DibToTex_End(tooSmall.handle()), 0);
}

TEST(Pictures, ConversionOfAnUnknownBitmapFails) {
    // An unknown bitmap sets the failed flag to 1 and leaves the canvas as it was; the direct
    // conversion gives 0.
    EXPECT_EQ(convertInto(987654, 2, 2), 1);
    EXPECT_EQ(canvasPixel(0, 0), 0x12345678u);
    EXPECT_EQ(DibToTex(987654, 2, 2, kCanvasBuffer), 0);
}

}  // namespace
}  // namespace tarsk::test
