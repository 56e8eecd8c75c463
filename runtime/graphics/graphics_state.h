// The command-layer state of the graphics modules, one set per runtime.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "runtime/graphics/display/display_modes.h"

namespace tarsk {

class gxCanvas;
class gxDisplay;
class gxFont;
class GraphicsHost;
struct gxImage;
class gxMovie;

struct GraphicsState {
    GraphicsHost* host = nullptr;
    gxDisplay* display = nullptr;
    int32_t selectedDriver = 0;  // 0-based
    std::vector<gxMode> modeCache;
    gxCanvas* buffer = nullptr;  // the current buffer
    gxFont* font = nullptr;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t clearColour = 0;
    int32_t textX = 0, textY = 0;
    // Images: every live one (the validity test for image handles), the handle given to
    // new frames (AutoMidHandle) and the sampling of transforms (TFormFilter).
    std::set<gxImage*> images;
    bool autoMidHandle = false;
    bool transformFilter = true;
    // Every open movie (the validity test for movie handles).
    std::set<gxMovie*> movies;
    // What other modules release before a mode closes (3D world, images, the input
    // cursor), run in the order they were added.
    std::vector<void (*)()> beforeModeChange;
    // What other modules set up once a 3D mode is open (the 3D scene and world).
    std::vector<void (*)(gxDisplay&)> after3DModeOpened;
};

GraphicsState& graphicsState();
// The open display and the current buffer; "No graphics mode is open" after a failed
// Graphics.
gxDisplay& openDisplay();
gxCanvas& currentBuffer();

// Makes the canvas the current buffer: text cursor and origin 0,0, viewport the whole
// canvas, and the current colour, clear colour and font given to it.
void selectBuffer(gxCanvas* canvas);

}  // namespace tarsk
