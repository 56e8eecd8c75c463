// Icons of the desktop's icon theme (the freedesktop icon theme lookup): the theme named in
// the desktop's settings (gtk-icon-theme-name in $XDG_CONFIG_HOME/gtk-3.0/settings.ini,
// else Adwaita), the themes it inherits, then hicolor, then the flat pixmaps folder. Only
// PNG icons are read; the size nearest 32 pixels wins, larger before smaller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::icons {

constexpr int32_t kIconSide = 32;

// 32 x 32 ARGB pixels, rows top to bottom.
using IconPixels = std::vector<uint32_t>;

// The first of `names` the themes have, scaled to 32 x 32; nothing when none is found or
// its file does not decode.
std::optional<IconPixels> themeIcon(const std::vector<std::string>& names);

}  // namespace kestrova::icons
