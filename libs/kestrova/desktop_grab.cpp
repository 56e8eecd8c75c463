// The desktop snapshot: the root window's pixels into a bank (ARGB words, rows top to
// bottom), and that bank into a locked texture buffer.
#include <X11/Xutil.h>

#include "program_memory.h"
#include "runtime_commands.h"
#include "x_session.h"

using namespace kestrova;
using namespace tarsk::libs;

namespace {

// A colour mask's shift and width, to scale any true-colour visual to 8 bits.
struct Channel {
    int shift = 0, bits = 0;
    explicit Channel(unsigned long mask) {
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        while (mask & 1) mask >>= 1, ++bits;
    }
    uint32_t level(unsigned long pixel) const {
        if (bits == 0) return 0;
        uint32_t value = uint32_t((pixel >> shift) & ((1ul << bits) - 1));
        return bits >= 8 ? value >> (bits - 8) : value * 255 / ((1u << bits) - 1);
    }
};

}  // namespace

// Fills the bank with the desktop (width × height words, alpha 255); `size` is the
// byte count the caller made room for. 1 on success; 0 when there is no desktop, the
// bank is smaller than `size` or `size` cannot hold the desktop.
KV_EXPORT int32_t Grab_Desktop(int32_t bank, int32_t size) {
    BankView view(bank);
    if (size < 0 || !view.holds(0, size)) return 0;
    std::lock_guard<std::recursive_mutex> hold(xLock());
    Display* display = xDisplay();
    if (!display) return 0;
    ScreenInfo screen = screenInfo(display);
    if (int64_t(screen.width) * screen.height * 4 > size) return 0;
    XErrorTrap trap(display);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(screen.width),
                              unsigned(screen.height), AllPlanes, ZPixmap);
    if (!image || trap.failed()) {
        if (image) XDestroyImage(image);
        return 0;
    }
    Visual* visual = DefaultVisual(display, DefaultScreen(display));  // the root's; images may lack masks
    Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
    auto* out = reinterpret_cast<uint32_t*>(view.data());
    bool plain = image->bits_per_pixel == 32 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                 visual->blue_mask == 0xFF && image->byte_order == LSBFirst;
    for (int y = 0; y < screen.height; ++y) {
        uint32_t* row = out + size_t(y) * screen.width;
        if (plain) {
            std::memcpy(row, image->data + size_t(y) * image->bytes_per_line, size_t(screen.width) * 4);
            for (int x = 0; x < screen.width; ++x) row[x] |= 0xFF000000u;
            continue;
        }
        for (int x = 0; x < screen.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            row[x] = 0xFF000000u | (red.level(pixel) << 16) | (green.level(pixel) << 8) | blue.level(pixel);
        }
    }
    XDestroyImage(image);
    return 1;
}

// Copies width × height words from the bank into the locked buffer; 1 on success, 0 when
// the bank holds fewer pixels or the runtime's pixel commands are missing.
KV_EXPORT int32_t Grabbed_To_Texture(int32_t bank, int32_t buffer, int32_t width, int32_t height) {
    BankView view(bank);
    const RuntimeCommands& runtime = runtimeCommands();
    if (width < 0 || height < 0 || !view.holds(0, int64_t(width) * height * 4) || !runtime.ready()) return 0;
    const auto* pixels = reinterpret_cast<const uint32_t*>(view.data());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) runtime.writePixelFast(x, y, int32_t(pixels[size_t(y) * width + x]), buffer);
    return 1;
}
