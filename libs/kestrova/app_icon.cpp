// The program's icon (a picture beside the program, or a drawn ring) on its window,
// and the notification-area calls, which succeed without an area to show in.
#include <FreeImage.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "program_memory.h"
#include "x_session.h"

using namespace kestrova;
using namespace tarsk::libs;

namespace {

constexpr int kIconSize = 32;

std::mutex iconLock;

// A blue ring on transparency, in the ARGB words of _NET_WM_ICON.
std::vector<uint32_t> drawnIcon() {
    std::vector<uint32_t> pixels(kIconSize * kIconSize);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            double r = std::hypot(x - 15.5, y - 15.5);
            double coverage = std::clamp(4.0 - std::fabs(r - 11.0) * 1.5, 0.0, 1.0);
            pixels[y * kIconSize + x] = (uint32_t(coverage * 255) << 24) | 0x3070E0;
        }
    return pixels;
}

std::vector<uint32_t>& icon() {
    static std::vector<uint32_t> pixels = drawnIcon();
    return pixels;
}

// The picture scaled to the icon's size, or nothing when it does not decode.
std::vector<uint32_t> loadIcon(const std::string& path) {
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) return {};
    FIBITMAP* picture = FreeImage_Load(format, path.c_str(), 0);
    if (!picture) return {};
    FIBITMAP* rgba = FreeImage_ConvertTo32Bits(picture);
    FreeImage_Unload(picture);
    FIBITMAP* scaled = rgba ? FreeImage_Rescale(rgba, kIconSize, kIconSize, FILTER_BILINEAR) : nullptr;
    if (rgba) FreeImage_Unload(rgba);
    if (!scaled) return {};
    std::vector<uint32_t> pixels(kIconSize * kIconSize);
    for (int y = 0; y < kIconSize; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(FreeImage_GetScanLine(scaled, kIconSize - 1 - y));
        std::copy(row, row + kIconSize, pixels.begin() + y * kIconSize);
    }
    FreeImage_Unload(scaled);
    return pixels;
}

}  // namespace

// Takes the icon from the picture at `path`; for a program file ("kestrova.exe") the
// picture of the same name with ".png". 1 when one was loaded, 0 when the drawn icon stays.
KV_EXPORT int32_t GetKestIcon(const char* path) {
    std::string file = path ? path : "";
    for (char& c : file)
        if (c == '\\') c = '/';
    if (file.size() > 4 && (file.compare(file.size() - 4, 4, ".exe") == 0 || file.compare(file.size() - 4, 4, ".EXE") == 0))
        file.replace(file.size() - 4, 4, ".png");
    std::vector<uint32_t> pixels = loadIcon(file);
    if (pixels.empty()) return 0;
    std::lock_guard<std::mutex> hold(iconLock);
    icon() = std::move(pixels);
    return 1;
}

KV_EXPORT int32_t AppIcon(int32_t window) {
    std::lock_guard<std::recursive_mutex> hold(xLock());
    Display* display = xDisplay();
    Window w = Window(uint32_t(window));
    if (!display || !windowExists(display, w)) return 0;
    std::vector<long> property = {kIconSize, kIconSize};
    {
        std::lock_guard<std::mutex> holdIcon(iconLock);
        for (uint32_t pixel : icon()) property.push_back(long(pixel));
    }
    XErrorTrap trap(display);
    XChangeProperty(display, w, atom(display, "_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(property.data()), int(property.size()));
    return trap.failed() ? 0 : 1;
}

// There is no notification area on the program's desktop: these calls succeed.
KV_EXPORT int32_t MakeTrayIcon(int32_t) { return 1; }
KV_EXPORT int32_t KillTrayIcon(int32_t) { return 1; }
KV_EXPORT int32_t RefreshTaskbarNotificationArea(int32_t) { return 1; }
