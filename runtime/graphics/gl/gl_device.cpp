/*
 * Opens one OpenGL 3.3 core context, trying an SDL context on the window first and falling back to
 * a surfaceless EGL context. The reason for a failed attempt is kept in a file-level string that
 * failed() fills and lastFailure() returns. A device owns either the SDL context or the EGL
 * display and context, and makeCurrent, swapWindow, release and the destructor each act on
 * whichever kind it holds. GL calls elsewhere expect makeCurrent to have run on the right device
 * first.
 */
#include "runtime/graphics/gl/gl_device.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include "runtime/graphics/gl/driver_heap.h"
#include "runtime/graphics/gl/driver_pin.h"
#include "runtime/graphics/gl/gl_api.h"

namespace tarsk {
namespace {

// Shared by all create() calls and cleared at the start of each, so it only ever describes the
// latest attempt.
std::string failure;

// Returns nullptr so that create() can return its result directly as an empty unique_ptr.
std::nullptr_t failed(std::string reason) {
    failure = "no OpenGL 3.3 core context (" + reason + ")";
    return nullptr;
}

}  // namespace

const std::string& GlDevice::lastFailure() { return failure; }

std::unique_ptr<GlDevice> GlDevice::create(SDL_Window* window) {
    std::unique_ptr<GlDevice> device(new GlDevice());
    failure.clear();
    // A process-wide setting, applied again on each create() before any context is made.
    keepDriverHeapMapped();
    std::string windowReason;
    // Only a window created with SDL_WINDOW_OPENGL can take an SDL GL context; any other window
    // goes straight to EGL.
    if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        // These attributes apply to the next context SDL creates, so they must be set before
        // SDL_GL_CreateContext.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
            device->window_ = window;
            device->sdlContext_ = context;
            keepGlDriverLoaded();
            return device;
        }
        // Kept so that an EGL failure reports both causes, e.g. "no OpenGL 3.3 core context (the
        // window's: <SDL error>; EGL made no context)".
        windowReason = std::string("the window's: ") + SDL_GetError() + "; ";
    }
    // eglGetPlatformDisplayEXT is an extension, so it is looked up at run time; without it no
    // surfaceless display can be asked for.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return failed(windowReason + "EGL has no platform displays");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return failed(windowReason + "EGL has no surfaceless display");
    // Stored before the later steps can fail, so that destroying the device on failure still
    // terminates the display.
    device->eglDisplay_ = display;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    if (!eglBindAPI(EGL_OPENGL_API)) return failed(windowReason + "EGL offers no OpenGL");
    // EGL_NO_CONFIG_KHR: the context never draws to an EGL surface, only into framebuffers, so it
    // needs no config.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) return failed(windowReason + "EGL made no context");
    device->eglContext_ = context;
    // SDL makes its new context current itself; the EGL context is made current here so that GL
    // calls after create() reach it.
    device->makeCurrent();
    keepGlDriverLoaded();
    return device;
}

// Each context is unbound before it is deleted; the EGL display is terminated even when no context
// was made on it.
GlDevice::~GlDevice() {
    if (sdlContext_) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(sdlContext_);
    }
    if (eglDisplay_) {
        eglMakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (eglContext_) eglDestroyContext(eglDisplay_, eglContext_);
        eglTerminate(eglDisplay_);
    }
}

// Compares with the current context first, so repeated calls make no switch.
void GlDevice::makeCurrent() {
    if (sdlContext_) {
        if (SDL_GL_GetCurrentContext() != sdlContext_) SDL_GL_MakeCurrent(window_, sdlContext_);
    } else if (eglGetCurrentContext() != eglContext_) {
        eglMakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext_);
    }
}

void GlDevice::swapWindow(bool vsync) {
    if (!sdlContext_) return;
    makeCurrent();
    int interval = vsync ? 1 : 0;
    // swapInterval_ starts at -2, which is neither 0 nor 1, so the first swap always sets the
    // interval.
    if (interval != swapInterval_) {
        SDL_GL_SetSwapInterval(interval);
        swapInterval_ = interval;
    }
    SDL_GL_SwapWindow(window_);
}

// GL names only mean something in the context that made them, hence makeCurrent first; zero names
// are skipped.
void GlDevice::release(uint32_t texture, uint32_t framebuffer, uint32_t depthBuffer) {
    makeCurrent();
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
    if (texture) glDeleteTextures(1, &texture);
}

}  // namespace tarsk
