// A font table of the player: a zoom byte; per character 32..255 its width, height and
// atlas position (int16 each); the atlas width and height (int16); the atlas pixels, one
// grey byte each, rows top to bottom: white glyphs on black (brightness becomes alpha).
#pragma once

#include <string>

#include "compressed_bank.h"

namespace kestrova::assets {

// Empty, with a message on standard error, when the face cannot be read.
Bytes fontTable(const std::string& facePath, int pixelSize);

}  // namespace kestrova::assets
