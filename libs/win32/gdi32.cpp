// gdi32 stand-in: the screen's capabilities, from the X server the program runs on.
#include "win32_export.h"
#include "x_session.h"

using namespace tarsk::libs;

namespace {

enum Capability { HorizontalSize = 4, VerticalSize = 6, HorizontalResolution = 8, VerticalResolution = 10,
                  BitsPerPixel = 12, Planes = 14, NumberOfColours = 24, PixelsPerInchX = 88, PixelsPerInchY = 90,
                  RefreshRate = 116, DesktopVerticalResolution = 117, DesktopHorizontalResolution = 118 };

}  // namespace

// The capability of the screen (any device context is the screen's); 0 for one it does
// not know or without a screen.
WIN32_EXPORT int32_t GetDeviceCaps(int32_t, int32_t index) {
    std::lock_guard<std::recursive_mutex> hold(xLock());
    Display* display = xDisplay();
    if (!display) return 0;
    ScreenInfo screen = screenInfo(display);
    switch (index) {
        case HorizontalResolution:
        case DesktopHorizontalResolution: return screen.width;
        case VerticalResolution:
        case DesktopVerticalResolution: return screen.height;
        case BitsPerPixel: return screen.depth;
        case Planes: return 1;
        case NumberOfColours: return -1;
        case PixelsPerInchX:
        case PixelsPerInchY: return 96;
        case HorizontalSize: return DisplayWidthMM(display, DefaultScreen(display));
        case VerticalSize: return DisplayHeightMM(display, DefaultScreen(display));
        case RefreshRate: return 60;
        default: return 0;
    }
}
