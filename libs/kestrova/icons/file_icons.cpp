// A file's icon for the file browser: WinIcon_Get finds it in the desktop's icon theme by
// the file's MIME type (a folder for a path ending in a separator), or draws a plain page
// or folder when the theme has none; WinIcon_IconToTexture draws it, 32 x 32 with its
// alpha, into a locked buffer and frees it. Icons wait in a small table until drawn.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "icons/icon_theme.h"
#include "icons/mime_types.h"
#include "latin1.h"
#include "program_memory.h"
#include "runtime_commands.h"

using kestrova::icons::IconPixels;
using kestrova::icons::kIconSide;

namespace {

constexpr size_t kWaitingIcons = 64;

std::mutex tableLock;
std::deque<std::pair<int32_t, IconPixels>> waiting;
int32_t lastHandle = 0;

void fill(IconPixels& pixels, int x0, int y0, int x1, int y1, uint32_t argb) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) pixels[size_t(y * kIconSide + x)] = argb;
}

// A folder: a tab over a body in amber, darker edges.
IconPixels drawnFolder() {
    IconPixels pixels(size_t(kIconSide * kIconSide), 0);
    fill(pixels, 3, 6, 14, 10, 0xFF9C6A12);
    fill(pixels, 2, 9, 30, 27, 0xFF9C6A12);
    fill(pixels, 3, 10, 29, 26, 0xFFE8B23A);
    return pixels;
}

// A page with a folded corner: white with a grey outline.
IconPixels drawnPage() {
    IconPixels pixels(size_t(kIconSide * kIconSide), 0);
    fill(pixels, 6, 2, 26, 30, 0xFF808080);
    fill(pixels, 7, 3, 25, 29, 0xFFFFFFFF);
    for (int i = 0; i < 6; ++i) fill(pixels, 19 + i, 3, 25, 4 + i, 0);
    fill(pixels, 19, 3, 20, 9, 0xFF808080);
    fill(pixels, 19, 8, 25, 9, 0xFF808080);
    return pixels;
}

bool isFolderPath(const std::string& path) { return !path.empty() && (path.back() == '\\' || path.back() == '/'); }

std::string nameOf(const std::string& path) {
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

IconPixels iconOf(const std::string& path) {
    using namespace kestrova::icons;
    if (isFolderPath(path)) return themeIcon({"folder"}).value_or(drawnFolder());
    std::string mimeType = mimeTypeOfName(tarsk::libs::latin1ToUtf8(nameOf(path)));
    std::vector<std::string> names = mimeType.empty() ? std::vector<std::string>{} : iconNamesOf(mimeType);
    names.push_back("text-x-generic");
    return themeIcon(names).value_or(drawnPage());
}

}  // namespace

// The icon of the file or folder (a path ending in "\" or "/") at `path`; 0 for no path.
KV_EXPORT int32_t WinIcon_Get(const char* path) {
    if (!path || !*path) return 0;
    IconPixels icon = iconOf(path);
    std::lock_guard<std::mutex> hold(tableLock);
    if (waiting.size() == kWaitingIcons) waiting.pop_front();
    if (++lastHandle <= 0) lastHandle = 1;
    waiting.emplace_back(lastHandle, std::move(icon));
    return lastHandle;
}

// Draws the icon into the top-left 32 x 32 pixels of the locked buffer and frees it; 1, or
// 0 for an unknown icon.
KV_EXPORT int32_t WinIcon_IconToTexture(int32_t icon, int32_t buffer) {
    const kestrova::RuntimeCommands& runtime = kestrova::runtimeCommands();
    IconPixels pixels;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        auto found = std::find_if(waiting.begin(), waiting.end(), [&](const auto& entry) { return entry.first == icon; });
        if (found == waiting.end()) return 0;
        pixels = std::move(found->second);
        waiting.erase(found);
    }
    if (!runtime.ready()) return 0;
    for (int y = 0; y < kIconSide; ++y)
        for (int x = 0; x < kIconSide; ++x) runtime.writePixelFast(x, y, int32_t(pixels[size_t(y * kIconSide + x)]), buffer);
    return 1;
}
