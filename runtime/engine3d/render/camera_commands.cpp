// CreateCamera and the camera settings: zoom, range, viewport, clearing, projection, fog.
#include "runtime/engine3d/render/camera.h"
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/world/entity_lifecycle.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/host/arena.h"

using tarsk::Camera;
using tarsk::liveCamera;

namespace {

// Scales 0 to 255 colour components to 0 to 1, about 1/255: 255 gives 1 and 128 about 0.502.
// Components are not clamped.
constexpr float kColourScale = 0.003921569f;

// The viewport of the current buffer, or an empty one without a buffer.
tarsk::Viewport bufferViewport() {
    // Without a current buffer the camera starts with an empty viewport. derive then takes the
    // frustum height equal to its width.
    tarsk::gxCanvas* buffer = tarsk::graphicsState().buffer;
    if (!buffer) return {};
    tarsk::CanvasRect r = buffer->viewport();
    // Canvas edges become origin and size: left 10 and right 650 give x 10 and width 640.
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

extern "C" {

int32_t _fcreatecamera(int32_t parent) {
    tarsk::World& world = tarsk::requireWorld();
    // Handle 0 means no parent. Any other handle must name a live entity, or this message is
    // raised.
    tarsk::Entity* parentEntity = parent ? tarsk::liveEntity(parent, "Parent entity does not exist") : nullptr;
    // The viewport is copied from the buffer when the camera is created. Later buffer changes
    // reach it only through CameraViewport.
    return tarsk::handleOf(tarsk::finishCreation(new Camera(world, bufferViewport()), parentEntity));
}

// setZoom marks the frustum stale, so the new width takes effect on the next frustum read.
void _fcamerazoom(int32_t camera, float zoom) { liveCamera(camera)->setZoom(zoom); }

void _fcamerarange(int32_t camera, float near, float far) { liveCamera(camera)->setRange(near, far); }

void _fcameraclscolor(int32_t camera, float red, float green, float blue) {
    liveCamera(camera)->clearColour = {red * kColourScale, green * kColourScale, blue * kColourScale};
}

void _fcameraclsmode(int32_t camera, int32_t clsColor, int32_t clsZbuffer) {
    Camera* c = liveCamera(camera);
    // Any nonzero value turns a flag on.
    c->clearColourFlag = clsColor != 0;
    c->clearZFlag = clsZbuffer != 0;
}

// Stored as given: 0 disables drawing, 2 is orthographic and any other value is perspective.
// derive does not read the mode, so the frustum stays valid.
void _fcameraprojmode(int32_t camera, int32_t mode) { liveCamera(camera)->projectionMode = mode; }

void _fcameraviewport(int32_t camera, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The viewport's width and height shape the frustum height, so setViewport invalidates it.
    liveCamera(camera)->setViewport({x, y, width, height});
}

void _fcamerafogcolor(int32_t camera, float red, float green, float blue) {
    liveCamera(camera)->fogColour = {red * kColourScale, green * kColourScale, blue * kColourScale};
}

void _fcamerafogrange(int32_t camera, float near, float far) {
    Camera* c = liveCamera(camera);
    c->fogNear = near;
    // The fog values are plain fields and play no part in the frustum.
    c->fogFar = far;
}

// Per the header, 1 is linear fog; any other value is stored and means none.
void _fcamerafogmode(int32_t camera, int32_t mode) { liveCamera(camera)->fogMode = mode; }

}  // extern "C"

namespace tarsk {

// Casts each function to the untyped pointer the registrar takes. The macro is undefined after
// use.
#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void registerCameraCommands(Registrar add) {
    ADD("%CreateCamera%parent=0", _fcreatecamera);
    ADD("CameraZoom%camera#zoom", _fcamerazoom);
    ADD("CameraRange%camera#near#far", _fcamerarange);
    ADD("CameraClsColor%camera#red#green#blue", _fcameraclscolor);
    ADD("CameraClsMode%camera%cls_color%cls_zbuffer", _fcameraclsmode);
    ADD("CameraProjMode%camera%mode", _fcameraprojmode);
    ADD("CameraViewport%camera%x%y%width%height", _fcameraviewport);
    ADD("CameraFogColor%camera#red#green#blue", _fcamerafogcolor);
    ADD("CameraFogRange%camera#near#far", _fcamerafogrange);
    ADD("CameraFogMode%camera%mode", _fcamerafogmode);
}
#undef ADD

}  // namespace tarsk
