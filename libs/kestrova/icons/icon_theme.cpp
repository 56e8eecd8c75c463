/*
 * Finds a named icon in the desktop's icon themes and returns it as 32 x 32 pixels. The theme name
 * comes from the GTK settings file. The chain of themes is built breadth-first from each theme's
 * index.theme Inherits list, with hicolor appended. The sized folders of every theme in that chain
 * are read once and kept for the program's life. themeIcon walks that chain, and loadIcon bounds
 * each candidate PNG's file size and dimensions before decoding and scales it to 32 x 32.
 */
#include "icons/icon_theme.h"

#include <FreeImage.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "icons/mime_types.h"

namespace kestrova::icons {
namespace {

// Files above 1 MiB are refused before FreeImage reads them.
constexpr off_t kLargestIconFile = 1 << 20;
// A picture with either side above 512 pixels is refused, judged from a header-only load so it is
// never fully decoded.
constexpr unsigned kLargestIconSide = 512;

struct ThemeFolder {
    std::string path;  // the theme's folder + "/" + the subfolder
    int size;
};

// True only for a regular file (stat follows symbolic links); `size`, when given, receives its
// length in bytes.
bool isFile(const std::string& path, off_t* size = nullptr) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (size) *size = status.st_size;
    return true;
}

// Strips trailing spaces and carriage returns and leading spaces only; tabs stay.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? "" : text.substr(start);
}

// Trims each part and drops empty ones: "a, b,,c" gives a, b and c.
std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        if (!trimmed(part).empty()) parts.push_back(trimmed(part));
    return parts;
}

// Sections of an ini-style file: section -> key -> value.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

// Keys before any section header go under the empty section name, and a later duplicate key
// overwrites an earlier one; a file that can't be opened gives an empty map.
Ini readIni(const std::string& path) {
    Ini ini;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        size_t equals = line.find('=');
        if (equals != std::string::npos) ini[section][trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
    }
    return ini;
}

std::vector<std::string> iconBaseFolders() {
    std::vector<std::string> bases;
    if (const char* home = std::getenv("HOME")) bases.push_back(std::string(home) + "/.icons");
    for (const std::string& folder : dataFolders()) bases.push_back(folder + "/icons");
    return bases;
}

// XDG_CONFIG_HOME when set and non-empty, else $HOME/.config (just /.config when HOME is unset);
// an empty name or one containing a slash falls back to Adwaita.
std::string desktopThemeName() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder = config && *config ? config : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.config";
    Ini settings = readIni(folder + "/gtk-3.0/settings.ini");
    std::string name = settings["Settings"]["gtk-icon-theme-name"];
    return name.empty() || name.find('/') != std::string::npos ? "Adwaita" : name;
}

// The sized folders of a theme found under the base folders, nearest to 32 first (a
// larger size before a smaller one at the same distance); its inherited theme names.
std::vector<ThemeFolder> themeFolders(const std::string& theme, std::vector<std::string>& inherits) {
    std::vector<ThemeFolder> folders;
    for (const std::string& base : iconBaseFolders()) {
        std::string root = base + "/" + theme;
        Ini index = readIni(root + "/index.theme");
        auto found = index.find("Icon Theme");
        if (found == index.end()) continue;
        // Inherited names are gathered from every base folder holding the theme, so they may
        // repeat; themeChain drops repeats.
        for (const std::string& name : commaList(found->second["Inherits"])) inherits.push_back(name);
        for (const std::string& sub : commaList(found->second["Directories"])) {
            int size = std::atoi(index[sub]["Size"].c_str());
            if (size > 0) folders.push_back({root + "/" + sub, size});
        }
    }
    // Sizes at or above 32 rank twice their distance, sizes below rank twice plus one: 32 ranks 0,
    // 24 ranks 17, 48 ranks 32, 16 ranks 33. stable_sort keeps file order among equal ranks.
    auto rank = [](const ThemeFolder& f) { return f.size >= kIconSide ? 2 * (f.size - kIconSide) : 2 * (kIconSide - f.size) + 1; };
    std::stable_sort(folders.begin(), folders.end(), [&](const ThemeFolder& a, const ThemeFolder& b) { return rank(a) < rank(b); });
    return folders;
}

// The themes to search, in order, each once.
std::vector<std::string> themeChain() {
    std::vector<std::string> chain{desktopThemeName()};
    // Appending only unseen names also ends an inheritance loop; no theme is expanded once the
    // chain holds 16 names, though one expansion can push it past 16.
    for (size_t i = 0; i < chain.size() && chain.size() < 16; ++i) {
        std::vector<std::string> inherits;
        themeFolders(chain[i], inherits);
        for (const std::string& name : inherits)
            if (std::find(chain.begin(), chain.end(), name) == chain.end()) chain.push_back(name);
    }
    if (std::find(chain.begin(), chain.end(), "hicolor") == chain.end()) chain.push_back("hicolor");
    return chain;
}

std::optional<IconPixels> loadIcon(const std::string& path) {
    off_t size = 0;
    if (!isFile(path, &size) || size > kLargestIconFile) return std::nullopt;
    FIBITMAP* header = FreeImage_Load(FIF_PNG, path.c_str(), FIF_LOAD_NOPIXELS);
    if (!header) return std::nullopt;
    bool fits = FreeImage_GetWidth(header) <= kLargestIconSide && FreeImage_GetHeight(header) <= kLargestIconSide;
    FreeImage_Unload(header);
    FIBITMAP* picture = fits ? FreeImage_Load(FIF_PNG, path.c_str(), 0) : nullptr;
    if (!picture) return std::nullopt;
    // Each bitmap is unloaded once; the 32-bit copy doubles as `scaled` when already 32 x 32, so
    // it is freed only after the copy-out.
    FIBITMAP* argb = FreeImage_ConvertTo32Bits(picture);
    FreeImage_Unload(picture);
    if (!argb) return std::nullopt;
    FIBITMAP* scaled = FreeImage_GetWidth(argb) == kIconSide && FreeImage_GetHeight(argb) == kIconSide
                           ? argb
                           : FreeImage_Rescale(argb, kIconSide, kIconSide, FILTER_BOX);
    if (scaled != argb) FreeImage_Unload(argb);
    if (!scaled) return std::nullopt;
    IconPixels pixels(size_t(kIconSide * kIconSide));
    for (int y = 0; y < kIconSide; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(FreeImage_GetScanLine(scaled, kIconSide - 1 - y));
        for (int x = 0; x < kIconSide; ++x) pixels[size_t(y * kIconSide + x)] = row[x];
    }
    FreeImage_Unload(scaled);
    return pixels;
}

// Read once: the desktop's theme does not change while the program runs.
const std::vector<std::vector<ThemeFolder>>& chainFolders() {
    // Built on the first call with one folder list per chain theme, in chain order; each
    // index.theme is read in themeChain and again here.
    static const std::vector<std::vector<ThemeFolder>> folders = [] {
        std::vector<std::vector<ThemeFolder>> all;
        for (const std::string& theme : themeChain()) {
            std::vector<std::string> inherits;
            all.push_back(themeFolders(theme, inherits));
        }
        return all;
    }();
    return folders;
}

}  // namespace

// Theme is the outer loop, so a later name in an earlier theme beats the first name in an
// inherited theme: with text-plain then text-x-generic, Adwaita's text-x-generic wins over
// hicolor's text-plain.
std::optional<IconPixels> themeIcon(const std::vector<std::string>& names) {
    for (const std::vector<ThemeFolder>& folders : chainFolders())
        for (const std::string& name : names)
            for (const ThemeFolder& folder : folders)
                if (auto icon = loadIcon(folder.path + "/" + name + ".png")) return icon;
    // Reached only when no theme has any of the names; pixmaps folders have no sizes.
    for (const std::string& name : names)
        for (const std::string& folder : dataFolders())
            if (auto icon = loadIcon(folder + "/pixmaps/" + name + ".png")) return icon;
    return std::nullopt;
}

}  // namespace kestrova::icons
