// File icons from an icon theme laid out in a temporary data folder: the desktop's theme
// before the one it inherits, MIME types by extension in any case, the generic icon of a
// media type, scaling to 32 x 32, and the drawn page and folder when the theme has none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kestrova.h"
#include "tests/kestrova_lib/pixel_canvas.h"
#include "tests/kestrova_lib/png_file.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kPageWhite = 0xFFFFFFFF,
                   kFolderAmber = 0xFFE8B23A;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void writePng(const fs::path& path, int side, uint32_t (*pixel)(int, int)) {
    fs::create_directories(path.parent_path());
    std::vector<uint8_t> file = pngFile(side, side, pixel);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The desktop's theme "Mine" (64-pixel audio icon, red, half transparent at the top-left)
// inherits hicolor (32-pixel audio icon, blue; 16-pixel generic image icon, green).
class FileIcons : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("file_icons_" + std::to_string(getpid()));
        fs::path data = root / "data";
        writeText(data / "mime/globs2", "50:audio/mpeg:*.mp3\n50:image/png:*.png\n50:text/x-readme:*.README:cs\n");
        writeText(data / "mime/generic-icons", "image/png:image-x-generic\n");
        writeText(data / "icons/Mine/index.theme",
                  "[Icon Theme]\nName=Mine\nInherits=hicolor\nDirectories=64x64/mimetypes\n\n[64x64/mimetypes]\nSize=64\n");
        writePng(data / "icons/Mine/64x64/mimetypes/audio-mpeg.png", 64,
                 [](int x, int y) { return x < 32 && y < 32 ? 0x80FF0000u : kRed; });
        writeText(data / "icons/hicolor/index.theme",
                  "[Icon Theme]\nName=hicolor\nDirectories=16x16/mimetypes,32x32/mimetypes\n\n"
                  "[16x16/mimetypes]\nSize=16\n\n[32x32/mimetypes]\nSize=32\n");
        writePng(data / "icons/hicolor/32x32/mimetypes/audio-mpeg.png", 32, [](int, int) { return kBlue; });
        writePng(data / "icons/hicolor/16x16/mimetypes/image-x-generic.png", 16, [](int, int) { return kGreen; });
        writeText(root / "config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name = Mine\n");
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "none").c_str(), 1);
        setenv("XDG_DATA_DIRS", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    // The icon of `path` drawn into a fresh 32 x 32 canvas; false when it was not drawn.
    static bool draw(const char* path) {
        resetCanvas(32, 32, 0x12345678);
        int32_t icon = WinIcon_Get(path);
        return icon != 0 && WinIcon_IconToTexture(icon, kCanvasBuffer) == 1;
    }

    static fs::path root;
};
fs::path FileIcons::root;

TEST_F(FileIcons, ComeFromTheDesktopsThemeByTypeElseAreDrawn) {
    struct Case {
        const char* path;
        uint32_t middle, corner;  // pixels (20, 20) and (2, 2)
    } cases[] = {
        // The desktop's theme wins over the inherited one; 64 pixels scaled to 32 keep the alpha.
        {"C:\\music\\song.mp3", kRed, 0x80FF0000},
        {"C:\\music\\LOUD.MP3", kRed, 0x80FF0000},
        // No image/png icon: the database's generic icon, 16 pixels scaled up.
        {"C:\\pictures\\a.png", kGreen, kGreen},
        // No icon at all (unknown, or a case-sensitive glob missed): the drawn page.
        {"C:\\files\\data.zzq", kPageWhite, 0},
        {"C:\\files\\notes.readme", kPageWhite, 0},
        {"C:\\files\\no_extension", kPageWhite, 0},
        // A folder (trailing separator) the theme has no icon for: the drawn folder.
        {"C:\\music\\", kFolderAmber, 0},
        {"/media/disc/", kFolderAmber, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(draw(c.path)) << c.path;
        EXPECT_EQ(canvasPixel(20, 20), c.middle) << c.path;
        EXPECT_EQ(canvasPixel(2, 2), c.corner) << c.path;
    }
}

TEST_F(FileIcons, AreDrawnOnceAndRefuseBadInput) {
    EXPECT_EQ(WinIcon_Get(""), 0);
    EXPECT_EQ(WinIcon_Get(nullptr), 0);
    int32_t icon = WinIcon_Get("C:\\music\\song.mp3");
    ASSERT_NE(icon, 0);
    resetCanvas(32, 32);
    EXPECT_EQ(WinIcon_IconToTexture(icon, kCanvasBuffer), 1);
    EXPECT_EQ(WinIcon_IconToTexture(icon, kCanvasBuffer), 0);
    EXPECT_EQ(WinIcon_IconToTexture(0, kCanvasBuffer), 0);
    EXPECT_EQ(WinIcon_IconToTexture(-5, kCanvasBuffer), 0);
    // Icons never drawn do not pile up: the oldest of a long run is gone, the newest drawn.
    int32_t first = WinIcon_Get("C:\\a.mp3"), last = 0;
    for (int i = 0; i < 100; ++i) last = WinIcon_Get("C:\\a.mp3");
    EXPECT_EQ(WinIcon_IconToTexture(first, kCanvasBuffer), 0);
    EXPECT_EQ(WinIcon_IconToTexture(last, kCanvasBuffer), 1);
}

}  // namespace
}  // namespace tarsk::test
