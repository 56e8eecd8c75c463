/*
 * gxDisplay holds one open graphics mode. It keeps CPU-side front and back surfaces, which are one
 * shared surface for a window and two separate ones for full screen, and it owns every canvas and
 * driver mesh made through it. It shows the front surface in the host's window through a GL device
 * that is made on first use. flip either passes the back's modification count to the front
 * (window) or exchanges the two surfaces (full screen), and present records the front's count as
 * shown. For windows, a timer thread compares those counts and pushes an expose event when they
 * differ. Vertical-blank and scan-line queries follow a 60-per-second steady clock, not the real
 * screen.
 */
#include "runtime/graphics/display/gx_display.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/files/dds_file.h"
#include "runtime/graphics/gl/gl_device.h"
#include "runtime/graphics/gl/gl_present.h"
#include "runtime/graphics/gl/gl_sync.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/gl/gx_mesh.h"
#include "runtime/graphics/files/picture_file.h"
#include "runtime/host/arena.h"
#include "runtime/io/path_resolution.h"

namespace tarsk {
namespace {

// The steady clock the vertical blank and the scan line follow.
constexpr int64_t kFrameNanos = 1'000'000'000 / 60;
// The present timer's period. presentCheck returns the interval unchanged, so SDL keeps firing it
// at this rate.
constexpr uint32_t kPresentCheckMillis = 100;

// The position within the current 1/60 s frame, counted from the steady clock's epoch, from 0 to
// 16,666,665 ns. Every caller sees the same frame boundaries because all of them take the
// remainder of one constant.
int64_t nanosIntoFrame() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % kFrameNanos;
}

// Each layout in kTextureLayouts becomes a pixel format, in the same order. The constructor picks
// both of its texture-format sets from this list.
std::vector<gxPixelFormat> offeredTextureFormats() {
    std::vector<gxPixelFormat> formats;
    for (PixelLayout layout : kTextureLayouts) formats.push_back(gxPixelFormat::of(layout));
    return formats;
}

// The display the present timer watches. The timer thread reads it under the lock, so a
// display being destroyed is never read after it let go.
std::mutex watchedMutex;
// Only one display is watched at a time. A new windowed display overwrites this pointer, and a
// display being destroyed resets it to nullptr before its timer is removed.
gxDisplay* watchedDisplay = nullptr;

// Runs on the timer thread: asks the program thread to repaint when the front changed.
uint32_t presentCheck(uint32_t interval, void*) {
    // The lock is held for the whole check. This keeps the destructor from clearing the pointer
    // and freeing the display between the frontChanged test and the windowId read.
    std::lock_guard<std::mutex> lock(watchedMutex);
    if (watchedDisplay && watchedDisplay->frontChanged()) {
        // A zeroed event filled in as an expose of the watched window. It is only queued here, so
        // the repaint and all GL work happen on the program thread, not the timer thread.
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        event.window.windowID = watchedDisplay->windowId();
        SDL_PushEvent(&event);
    }
    // Returning the same interval keeps the timer running until SDL_RemoveTimer.
    return interval;
}

}  // namespace

// The storage for one canvas. For a cube texture it is the main surface plus five further faces;
// otherwise otherFaces is empty. A null main means makeSurfaces refused the size.
struct gxDisplay::Surfaces {
    std::shared_ptr<Surface> main;
    std::vector<std::shared_ptr<Surface>> otherFaces;
};

// The two texture-format sets are built first: index 0 is ordinary and index 1 is high colour,
// matching textureFormats. A window's front and back canvases share one surface, so drawing on the
// back already changes the front. Full screen gets a second surface for flip to exchange.
gxDisplay::gxDisplay(gxHost& host, DisplayKind kind, int32_t width, int32_t height, const gxPixelFormat& frontFormat,
                     int32_t flags)
    : host_(host), kind_(kind), flags_(flags), width_(width), height_(height), frontFormat_(frontFormat) {
    auto offered = offeredTextureFormats();
    textureFormats_[0] = chooseTextureFormats(offered, frontFormat_, false);
    textureFormats_[1] = chooseTextureFormats(offered, frontFormat_, true);
    std::shared_ptr<Surface> frontStore = Surface::make(width, height, frontFormat, false);
    std::shared_ptr<Surface> backStore = kind == kFullScreen ? Surface::make(width, height, frontFormat, false) : frontStore;
    front_ = arenaNew<gxCanvas>(this, frontStore, 0);
    back_ = arenaNew<gxCanvas>(this, backStore, 0);
    front_->clear();
    back_->clear();
    defaultFont_ = makeFont("courier", 12, 0);
    front_->useFont(defaultFont_);
    back_->useFont(defaultFont_);
    // Full screen has gamma control, applied as a lookup when presenting.
    gammaControl_ = kind == kFullScreen;
    // Identity ramps: entry i holds i * 257, so 0 maps to 0 and 255 maps to 65535, the full 16-bit
    // range. Red, green and blue sit at offsets 0, 256 and 512.
    for (int i = 0; i < 256; ++i) ramps_[i] = ramps_[256 + i] = ramps_[512 + i] = uint16_t(i * 257);
    // The applied copy starts out equal to ramps_. setGammaEntry changes only ramps_, so an edit
    // shows only after applyGamma copies it here.
    std::copy(std::begin(ramps_), std::end(ramps_), appliedRamps_);
    // With no window, windowId_ stays 0, and that also keeps the present timer below from
    // starting.
    if (SDL_Window* window = host_.window()) windowId_ = SDL_GetWindowID(window);
    // Full screen presents on every flip, so only the window kinds get the present timer.
    if (kind != kFullScreen && windowId_) {
        std::lock_guard<std::mutex> lock(watchedMutex);
        watchedDisplay = this;
        presentTimer_ = SDL_AddTimer(kPresentCheckMillis, presentCheck, nullptr);
    }
}

// The watched pointer is cleared under the lock before the timer is removed, so a check already
// running finishes against a live display and a later one finds nullptr. The GL context is made
// current before the driver meshes, presenter and device are released, so their GL objects are
// freed within it.
gxDisplay::~gxDisplay() {
    if (presentTimer_) {
        {
            std::lock_guard<std::mutex> lock(watchedMutex);
            watchedDisplay = nullptr;
        }
        SDL_RemoveTimer(presentTimer_);
    }
    dropFonts();
    while (!canvases_.empty()) dropCanvas(*canvases_.begin());
    arenaDelete(back_);
    arenaDelete(front_);
    if (gl_) gl_->makeCurrent();
    driverMeshes_.clear();
    presenter_.reset();
    gl_.reset();
}

// Picks the pixel format from the flags. Masked wins over colour, colour with alpha wins over
// plain colour, alpha alone picks the alpha format, and no flag keeps the front buffer's format. A
// side of 0 becomes 1. A negative side, or one above kLargestCanvasSide, gives an empty result.
gxDisplay::Surfaces gxDisplay::makeSurfaces(int32_t width, int32_t height, int32_t canvasFlags) const {
    Surfaces made;
    if (width < 0 || height < 0 || width > kLargestCanvasSide || height > kLargestCanvasSide) return made;
    width = std::max(width, 1);
    height = std::max(height, 1);
    bool highColour = canvasFlags & CV_HICOLOUR;
    const TextureFormatSet& set = textureFormats(highColour);
    gxPixelFormat format = frontFormat_;
    if (canvasFlags & CV_MASKED) {
        format = set[kMaskedTexture];
    } else if (canvasFlags & CV_COLOUR) {
        format = set[(canvasFlags & CV_ALPHA) ? kColourAlphaTexture : kColourTexture];
    } else if (canvasFlags & CV_ALPHA) {
        format = set[kAlphaTexture];
    }
    bool systemMemory = false;
    bool mipmaps = false;
    // Texture flags win over the system-memory flags, which are ignored for textures. A texture's
    // size goes through adjustTextureSize, and it gets mipmaps only if they are asked for and
    // video memory is not. CV_SYSMEM_ARGB overrides the format chosen above.
    if (canvasFlags & CV_TEXTURE) {
        TextureSize size = adjustTextureSize(width, height);
        width = size.width;
        height = size.height;
        mipmaps = (canvasFlags & CV_MIPMAP) && !(canvasFlags & CV_VIDEOMEM);
    } else if (canvasFlags & CV_SYSMEM_ARGB) {
        format = gxPixelFormat::of(PixelLayout::kA8R8G8B8);
        systemMemory = true;
    } else if (canvasFlags & CV_SYSMEM) {
        systemMemory = true;
    }
    made.main = Surface::make(width, height, format, mipmaps);
    made.main->systemMemory = systemMemory;
    // Cube flags count only together with CV_TEXTURE. The main surface is the first face, and five
    // more are made at the same size and format.
    if ((canvasFlags & CV_TEXTURE) && (canvasFlags & CV_CUBE))
        for (int i = 0; i < 5; ++i) made.otherFaces.push_back(Surface::make(width, height, format, mipmaps));
    return made;
}

// The canvas is registered in canvases_, so ownsCanvas accepts it and the destructor frees it if
// the program never drops it.
gxCanvas* gxDisplay::makeCanvas(int32_t width, int32_t height, int32_t canvasFlags) {
    Surfaces made = makeSurfaces(width, height, canvasFlags);
    if (!made.main) return nullptr;
    auto* canvas = arenaNew<gxCanvas>(this, std::move(made.main), canvasFlags, std::move(made.otherFaces), defaultFont());
    canvases_.insert(canvas);
    canvas->clear();
    return canvas;
}

// The name's ending picks the route. DDS data is kept as read, as compressed levels with the flags
// forced to CV_TEXTURE, no clear, and canvasFlags ignored. Any other picture gets the flags' alpha
// rules and is scaled into surfaces made as in makeCanvas, so a texture flag can change its size.
gxCanvas* gxDisplay::readCanvasFile(const std::string& path, int32_t canvasFlags) {
    std::string file = resolvePath(path);
    if (isDdsPath(path)) {
        std::unique_ptr<Surface> store = readDdsFile(file);
        if (!store) return nullptr;
        auto* canvas = arenaNew<gxCanvas>(this, std::shared_ptr<Surface>(std::move(store)), CV_TEXTURE,
                                          std::vector<std::shared_ptr<Surface>>{}, defaultFont());
        canvases_.insert(canvas);
        return canvas;
    }
    std::optional<Picture> picture = readPicture(file);
    if (!picture) return nullptr;
    applyAlphaRules(*picture, canvasFlags);
    Surfaces made = makeSurfaces(picture->width, picture->height, canvasFlags);
    if (!made.main) return nullptr;
    scalePictureInto(*picture, *made.main);
    auto* canvas = arenaNew<gxCanvas>(this, std::move(made.main), canvasFlags, std::move(made.otherFaces), defaultFont());
    canvases_.insert(canvas);
    return canvas;
}

// The two buffers are not in canvases_, so they are checked on their own. dropCanvas on either
// buffer does nothing.
bool gxDisplay::ownsCanvas(const gxCanvas* canvas) const {
    return canvas == front_ || canvas == back_ || canvases_.count(const_cast<gxCanvas*>(canvas)) != 0;
}

void gxDisplay::dropCanvas(gxCanvas* canvas) {
    // Only canvases in the set are freed. A buffer, another display's canvas or a second drop of
    // the same pointer is left alone.
    if (canvases_.erase(canvas) == 0) return;
    arenaDelete(canvas);
}

// Sleeps until the next 1/60 s boundary: 4 ms into a frame it sleeps about 12.7 ms. Exactly at a
// boundary it sleeps a whole frame.
void gxDisplay::waitVerticalBlank() {
    std::this_thread::sleep_for(std::chrono::nanoseconds(kFrameNanos - nanosIntoFrame()));
}

int32_t gxDisplay::scanLine() const {
    // A frame of the steady clock sweeps the visible lines and then a short blank.
    int64_t lines = int64_t(height_) + height_ / 20 + 1;
    // With a height of 600, lines = 600 + 30 + 1 = 631, and halfway through a frame line = 315.
    // Slots 600 to 630 act as the blank and report 0.
    int64_t line = nanosIntoFrame() * lines / kFrameNanos;
    return line < height_ ? int32_t(line) : 0;
}

int32_t gxDisplay::videoMemoryTotal() const {
    // Physical memory stands in as the total, clamped to INT32_MAX, so any machine with 2 GiB or
    // more reports 2,147,483,647.
    int64_t bytes = int64_t(sysconf(_SC_PHYS_PAGES)) * int64_t(sysconf(_SC_PAGESIZE));
    return int32_t(std::clamp<int64_t>(bytes, 0, INT32_MAX));
}

int32_t gxDisplay::videoMemoryFree() const {
    // An estimate of the memory used. It counts the front buffer (doubled for full screen's
    // separate back) and each canvas's width × height × bytes per pixel, with at least 1 byte per
    // pixel. The free result is floored at 0.
    int64_t used = int64_t(frontFormat_.bytesPerPixel()) * width_ * height_ * (kind_ == kFullScreen ? 2 : 1);
    for (gxCanvas* canvas : canvases_)
        used += int64_t(canvas->width()) * canvas->height() * std::max(canvas->format().bytesPerPixel(), 1);
    return int32_t(std::max<int64_t>(videoMemoryTotal() - used, 0));
}

void gxDisplay::setGammaEntry(int32_t r, int32_t g, int32_t b, float red, float green, float blue) {
    // Values are on the 0 to 255 scale of the identity ramp: 255.0 becomes 65535. Indices are
    // masked, so 256 addresses entry 0 and -1 addresses entry 255.
    auto entry = [](float value) { return uint16_t(int32_t(std::trunc(value * 257.0f))); };
    ramps_[r & 255] = entry(red);
    ramps_[256 + (g & 255)] = entry(green);
    ramps_[512 + (b & 255)] = entry(blue);
}

// The calibrate flag is not used. Windows have no gamma control and ignore the call. Full screen
// copies the ramps and presents at once, so the change shows without a flip.
void gxDisplay::applyGamma(bool) {
    if (!gammaControl_) return;
    std::copy(std::begin(ramps_), std::end(ramps_), appliedRamps_);
    present();
}

// Reads the edited ramps, not the applied ones, so it reflects setGammaEntry even before
// applyGamma. A stored 65535 reads back as 255.0.
void gxDisplay::gammaEntry(int32_t r, int32_t g, int32_t b, float& red, float& green, float& blue) const {
    constexpr float kScale = 1.0f / 257.0f;
    red = float(ramps_[r & 255]) * kScale;
    green = float(ramps_[256 + (g & 255)]) * kScale;
    blue = float(ramps_[512 + (b & 255)]) * kScale;
}

// Full screen exchanges the surfaces and always presents. A window's buffers share one surface, so
// flip only passes on the back's count and presents when that count differs from the one last
// shown.
void gxDisplay::flip(bool vwait) {
    if (vwait) waitVerticalBlank();
    if (kind_ == kFullScreen) {
        front_->exchangeSurfaces(*back_);
        present();
        return;
    }
    front_->setModificationCount(back_->modificationCount());
    if (frontChanged()) present();
}

bool gxDisplay::frontChanged() const {
    return front_->modificationCount() != presentedCount_.load(std::memory_order_relaxed);
}

// Creation is tried only once. After a failure glTried_ stays true, and every later call returns
// nullptr without trying again.
GlDevice* gxDisplay::glDevice() {
    if (!glTried_) {
        glTried_ = true;
        gl_ = GlDevice::create(host_.window());
    }
    return gl_.get();
}

void gxDisplay::present() {
    // The count is marked as shown before any check, so the timer stops asking even when nothing
    // can be drawn: no window, no OpenGL window, no device or no valid presenter.
    presentedCount_.store(front_->modificationCount(), std::memory_order_relaxed);
    SDL_Window* window = host_.window();
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return;
    GlDevice* gl = glDevice();
    if (!gl || !gl->onWindow()) return;
    gl->makeCurrent();
    if (!presenter_) presenter_ = std::make_unique<WindowPresenter>();
    if (!presenter_->valid()) return;
    int clientWidth, clientHeight;
    SDL_GL_GetDrawableSize(window, &clientWidth, &clientHeight);
    // The default fills the whole drawable with the whole picture (source fractions 1.0). Kinds
    // other than window and full screen keep this default.
    PresentArea area{clientWidth, clientHeight, 0, 0, clientWidth, clientHeight, 1.0f, 1.0f};
    if (kind_ == kWindowed) {
        // A 1:1 copy of the part that fits the client area.
        area.width = std::min(clientWidth, width_);
        area.height = std::min(clientHeight, height_);
        area.sourceWidth = float(area.width) / float(width_);
        area.sourceHeight = float(area.height) / float(height_);
    } else if (kind_ == kFullScreen) {
        // Letterboxed into the desktop-sized window.
        float scale = std::min(float(clientWidth) / float(width_), float(clientHeight) / float(height_));
        area.width = int32_t(std::lround(width_ * scale));
        area.height = int32_t(std::lround(height_ * scale));
        area.x = (clientWidth - area.width) / 2;
        area.y = (clientHeight - area.height) / 2;
    }
    Surface& picture = front_->currentSurface();
    uint32_t texture = textureOf(*gl, picture);
    // A window shows the picture 1:1 without gamma: a copy of the framebuffer it was
    // rendered into (which holds the texture) does.
    if (kind_ == kWindowed && !gammaControl_ && picture.gl.framebuffer) {
        presenter_->copy(picture.gl.framebuffer, area);
    } else {
        presenter_->draw(texture, area, gammaControl_ ? appliedRamps_ : nullptr);
    }
    gl->swapWindow(false);
}

// The display keeps a shared reference keyed by the raw pointer. The mesh therefore outlives the
// caller's copies until dropDriverMesh or the display's destructor releases it.
std::shared_ptr<gxMesh> gxDisplay::makeDriverMesh(int32_t vertexCapacity, int32_t triangleCapacity) {
    GlDevice* gl = glDevice();
    if (!gl) return nullptr;
    auto mesh = std::make_shared<gxMesh>(*this, *gl, vertexCapacity, triangleCapacity);
    driverMeshes_.emplace(mesh.get(), mesh);
    return mesh;
}

void gxDisplay::dropDriverMesh(gxMesh* mesh) { driverMeshes_.erase(mesh); }

bool gxDisplay::restoreSurfaces() {
    // The CPU stores are never lost; the GL copies are remade from them when next used.
    return true;
}

void gxDisplay::paint() { present(); }

std::string gxDisplay::systemProperty(std::string_view name) {
    // Only this one name is answered, with the display's handle as decimal text. Any other name
    // gives an empty string.
    if (name == "directdraw7") return std::to_string(uint32_t(handleOf(this)));
    return "";
}

}  // namespace tarsk
