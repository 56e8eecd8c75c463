// The graphics driver and mode commands, and the pointer commands.
#include <algorithm>

#include "runtime/graphics/canvas/drawing_commands.h"
#include "runtime/graphics/display/graphics_host.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/graphics/images/gx_image.h"
#include "runtime/graphics/images/image_commands.h"
#include "runtime/graphics/movies/movie_commands.h"
#include "runtime/graphics/text/text_commands.h"
#include "runtime/host/frame_log.h"
#include "runtime/host/gx_host.h"
#include "runtime/host/registry.h"
#include "runtime/host/runtime_error.h"
#include "runtime/host/slow_frames.h"
#include "runtime/host/virtual_clock.h"
#include "runtime/language/strings.h"

using namespace tarsk;

namespace {

// The windowed display that graphics_create and EndGraphics open: 400 by 300 at depth 0, on driver
// index 0.
constexpr int32_t kStartWidth = 400;
constexpr int32_t kStartHeight = 300;

// The module's single state. graphics_create resets it, graphics_destroy clears it, and
// graphicsState hands out a reference to it.
GraphicsState state;

// The range check runs only with debugChecks on. Drivers are numbered from 1 here, and the callers
// clamp afterwards, so a bad index with checks off reads the nearest driver.
void checkDriver(int32_t driver) {
    if (debugChecks && (driver < 1 || driver > state.host->driverCount())) runtimeError("Illegal graphics driver index");
}

// Modes are 1-based indexes into modeCache, which only the mode-counting commands fill and
// SetGfxDriver empties. An out-of-range index is an error with checks on or with an empty cache;
// otherwise it is clamped, so mode 9 with 5 cached reads mode 5.
const gxMode& cachedMode(int32_t mode) {
    if (mode < 1 || mode > int32_t(state.modeCache.size())) {
        if (debugChecks || state.modeCache.empty()) runtimeError("Illegal graphics mode index");
        mode = std::clamp(mode, 1, int32_t(state.modeCache.size()));  // guards memory with checks off
    }
    return state.modeCache[size_t(mode - 1)];
}

// selectedDriver is 0-based and is clamped into the host's driver range before use.
const gxDriver& selectedDriver() {
    int32_t count = state.host->driverCount();
    return state.host->driver(std::clamp(state.selectedDriver, 0, count - 1));
}

// Runs after each step that may wait on the host; a false pump ends the program.
void endCheck() {
    if (!currentHost()->pumpEvents()) endProgram();
}

// Steps 2 to 5 of a mode change: other modules let go, then the display closes.
void closeMode() {
    // The release hooks run while state.display is still set, because freeAllImages reaches the
    // display to pick the front canvas and drop frames.
    for (auto release : state.beforeModeChange) release();
    // The current buffer belongs to the closing display, so it is cleared before the display goes.
    state.buffer = nullptr;
    state.host->leaveGraphics(state.display);
    state.display = nullptr;
}

// Each new mode starts from clear colour 0, colour with all bits set and the display's default
// font. 3D modes select the back canvas and 2D modes the front one.
void resetState(bool backBuffer) {
    state.clearColour = 0;
    state.colour = 0xFFFFFFFFu;
    state.font = state.display->defaultFont();
    selectBuffer(backBuffer ? state.display->backCanvas() : state.display->frontCanvas());
}

void openMode(int32_t width, int32_t height, int32_t depth, int32_t mode, bool graphics3D) {
    // A negative flags value is rejected before closeMode, so an illegal mode leaves the current
    // mode open.
    int32_t flags = graphicsFlagsFor(mode, graphics3D, debugChecks, state.host->desktop3DCapable());
    if (flags < 0) runtimeError(graphics3D ? "Illegal Graphics3D mode" : "Illegal Graphics mode");
    closeMode();
    state.display = state.host->enterGraphics(width, height, depth, state.selectedDriver, flags);
    // The event pump runs before the null check, so a quit during the switch ends the program
    // before any mode error.
    endCheck();
    if (!state.display) runtimeError("Unable to set graphics mode");
    resetState(graphics3D);
    if (graphics3D)
        for (auto open : state.after3DModeOpened) open(*state.display);
}

// The cache is rebuilt from the selected driver on every count, and the 1-based GfxMode queries
// read it until the next count or driver change.
int32_t countModes(bool only3D) {
    state.modeCache.clear();
    for (const gxMode& m : selectedDriver().modes)
        if (!only3D || m.is3D) state.modeCache.push_back(m);
    return int32_t(state.modeCache.size());
}

// Scans the driver's mode list directly, so it works without counting modes first.
int32_t modeExists(int32_t width, int32_t height, int32_t depth, bool only3D) {
    for (const gxMode& m : selectedDriver().modes)
        if (m.width == width && m.height == height && m.depth == depth && (!only3D || m.is3D)) return 1;
    return 0;
}

// Reads the entry at the same index in all three channels and returns one of them: channel 0 is
// red, 1 green and 2 blue, as the callers pass.
float gammaOf(int32_t index, int channel) {
    float rgb[3] = {0, 0, 0};
    openDisplay().gammaEntry(index, index, index, rgb[0], rgb[1], rgb[2]);
    return rgb[channel];
}

}  // namespace

namespace tarsk {

GraphicsState& graphicsState() { return state; }

// After a failed Graphics no display is open until the next mode opens.
gxDisplay& openDisplay() {
    if (!state.display) runtimeError("No graphics mode is open");
    return *state.display;
}

gxCanvas& currentBuffer() {
    if (!state.buffer) runtimeError("No graphics mode is open");
    return *state.buffer;
}

// The text cursor resets even for a null canvas; the origin, viewport, colours and font are given
// only to a real one.
void selectBuffer(gxCanvas* canvas) {
    state.buffer = canvas;
    state.textX = state.textY = 0;
    if (!canvas) return;
    canvas->moveOrigin(0, 0);
    canvas->clipTo(0, 0, canvas->width(), canvas->height());
    canvas->setInk(state.colour);
    canvas->setPaper(state.clearColour);
    canvas->useFont(state.font);
}

}  // namespace tarsk

extern "C" {

int32_t _fcountgfxdrivers() { return state.host->driverCount(); }
// Commands number drivers from 1, while the host counts from 0.
tbString* _fgfxdrivername(int32_t driver) {
    checkDriver(driver);
    int32_t count = state.host->driverCount();
    return stringNew(state.host->driver(std::clamp(driver - 1, 0, count - 1)).name);
}
void _fsetgfxdriver(int32_t driver) {
    checkDriver(driver);
    // The mode cache is emptied, so mode indexes from the old driver cannot be read; the modes
    // must be counted again.
    state.selectedDriver = driver - 1;
    state.modeCache.clear();
}
int32_t _fcountgfxmodes() { return countModes(false); }
int32_t _fcountgfxmodes3d() { return countModes(true); }
int32_t _fgfxmodewidth(int32_t mode) { return cachedMode(mode).width; }
int32_t _fgfxmodeheight(int32_t mode) { return cachedMode(mode).height; }
int32_t _fgfxmodedepth(int32_t mode) { return cachedMode(mode).depth; }
int32_t _fgfxmode3d(int32_t mode) { return cachedMode(mode).is3D ? 1 : 0; }
int32_t _fgfxmodeexists(int32_t width, int32_t height, int32_t depth) { return modeExists(width, height, depth, false); }
int32_t _fgfxmode3dexists(int32_t width, int32_t height, int32_t depth) { return modeExists(width, height, depth, true); }
int32_t _fgfxdriver3d(int32_t driver) {
    checkDriver(driver);
    int32_t count = state.host->driverCount();
    return state.host->driver(std::clamp(driver - 1, 0, count - 1)).is3D() ? 1 : 0;
}
int32_t _fwindowed3d() { return state.host->desktop3DCapable() ? 1 : 0; }
int32_t _ftotalvidmem() { return openDisplay().videoMemoryTotal(); }
int32_t _favailvidmem() { return openDisplay().videoMemoryFree(); }

void _fgraphics(int32_t width, int32_t height, int32_t depth, int32_t mode) { openMode(width, height, depth, mode, false); }
void _fgraphics3d(int32_t width, int32_t height, int32_t depth, int32_t mode) { openMode(width, height, depth, mode, true); }
// Goes back to the 400 by 300 window on driver index 0, whatever driver is selected, with the
// front canvas as buffer.
void _fendgraphics() {
    closeMode();
    state.display = state.host->enterGraphics(kStartWidth, kStartHeight, 0, 0, GRAPHICS_WINDOWED);
    endCheck();
    if (!state.display) runtimeError("Unable to set graphics mode");
    resetState(false);
}
int32_t _fgraphicslost() { return currentHost()->graphicsLost ? 1 : 0; }

void _fsetgamma(int32_t r, int32_t g, int32_t b, float red, float green, float blue) {
    openDisplay().setGammaEntry(r, g, b, red, green, blue);
}
void _fupdategamma(int32_t calibrate) { openDisplay().applyGamma(calibrate != 0); }
float _fgammared(int32_t red) { return gammaOf(red, 0); }
float _fgammagreen(int32_t green) { return gammaOf(green, 1); }
float _fgammablue(int32_t blue) { return gammaOf(blue, 2); }

int32_t _fscanline() { return openDisplay().scanLine(); }
void _fvwait(int32_t) {
    openDisplay().waitVerticalBlank();
    endCheck();
}
// After the flip come the slow-frame wait, the frame log, the virtual clock's frame step and the
// event pump.
void _fflip(int32_t vwait) {
    openDisplay().flip(vwait != 0);
    slowFrameWait();
    logFrame();
    virtualClockFrame();
    endCheck();
}
int32_t _fgraphicswidth() { return openDisplay().frontCanvas()->width(); }
int32_t _fgraphicsheight() { return openDisplay().frontCanvas()->height(); }
int32_t _fgraphicsdepth() { return openDisplay().frontCanvas()->depth(); }

void _fshowpointer() { currentHost()->setPointerVisible(true); }
void _fhidepointer() { currentHost()->setPointerVisible(false); }

}  // extern "C"

namespace tarsk {

// A signature's leading sigil gives the return type, as the functions show: % for int32_t, $ for a
// string, # for float, none for void. Each parameter carries its own sigil, and =value gives a
// default.
#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void graphics_link(Registrar add) {
    ADD("%CountGfxDrivers", _fcountgfxdrivers);
    ADD("$GfxDriverName%driver", _fgfxdrivername);
    ADD("SetGfxDriver%driver", _fsetgfxdriver);
    ADD("%CountGfxModes", _fcountgfxmodes);
    ADD("%CountGfxModes3D", _fcountgfxmodes3d);
    ADD("%GfxModeWidth%mode", _fgfxmodewidth);
    ADD("%GfxModeHeight%mode", _fgfxmodeheight);
    ADD("%GfxModeDepth%mode", _fgfxmodedepth);
    ADD("%GfxMode3D%mode", _fgfxmode3d);
    ADD("%GfxModeExists%width%height%depth", _fgfxmodeexists);
    ADD("%GfxMode3DExists%width%height%depth", _fgfxmode3dexists);
    ADD("%GfxDriver3D%driver", _fgfxdriver3d);
    ADD("%Windowed3D", _fwindowed3d);
    ADD("%TotalVidMem", _ftotalvidmem);
    ADD("%AvailVidMem", _favailvidmem);
    ADD("Graphics%width%height%depth=0%mode=0", _fgraphics);
    ADD("Graphics3D%width%height%depth=0%mode=0", _fgraphics3d);
    ADD("EndGraphics", _fendgraphics);
    ADD("%GraphicsLost", _fgraphicslost);
    ADD("SetGamma%src_red%src_green%src_blue#dest_red#dest_green#dest_blue", _fsetgamma);
    ADD("UpdateGamma%calibrate=0", _fupdategamma);
    ADD("#GammaRed%red", _fgammared);
    ADD("#GammaGreen%green", _fgammagreen);
    ADD("#GammaBlue%blue", _fgammablue);
    ADD("%ScanLine", _fscanline);
    ADD("VWait%frames=1", _fvwait);
    ADD("Flip%vwait=1", _fflip);
    ADD("%GraphicsWidth", _fgraphicswidth);
    ADD("%GraphicsHeight", _fgraphicsheight);
    ADD("%GraphicsDepth", _fgraphicsdepth);
    ADD("ShowPointer", _fshowpointer);
    ADD("HidePointer", _fhidepointer);
    // The other graphics command modules register through the same registrar.
    drawing_link(add);
    image_loading_link(add);
    image_lifecycle_link(add);
    image_drawing_link(add);
    image_handles_link(add);
    image_transforms_link(add);
    image_collisions_link(add);
    text_link(add);
    movies_link(add);
}
#undef ADD

// The release hooks are registered in this order: images, movies, then the input cursor. If the
// first window fails, the host is deleted and state.host stays null, so graphics_destroy does
// nothing.
bool graphics_create() {
    gxHost* host = currentHost();
    if (!host) return false;
    state = GraphicsState{};
    state.host = new GraphicsHost(*host);
    state.beforeModeChange.push_back(freeAllImages);
    state.beforeModeChange.push_back(closeAllMovies);
    state.beforeModeChange.push_back(releaseInputCursor);
    state.display = state.host->enterGraphics(kStartWidth, kStartHeight, 0, 0, GRAPHICS_WINDOWED, true);
    if (!state.display) {
        delete state.host;
        state.host = nullptr;
        return false;
    }
    resetState(false);
    return true;
}

void graphics_destroy() {
    if (!state.host) return;
    // closeMode runs the release hooks and leaves graphics before the host that owns the display
    // is deleted.
    closeMode();
    state.modeCache.clear();
    delete state.host;
    state = GraphicsState{};
}

}  // namespace tarsk
