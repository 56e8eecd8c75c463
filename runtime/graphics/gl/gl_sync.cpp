/*
 * Keeps a Surface's CPU pixel store and its GL texture and framebuffer in step, comparing store
 * version numbers. textureOf uploads the store whenever its version differs from the one the
 * texture holds. beginRender attaches the texture to a framebuffer, and endRender only marks the
 * GL side newer. Before the CPU reads the pixels, syncRectForCpu reads back one rectangle, or
 * readBackRendered reads back everything. returnCpuRect sends a read-back rectangle that the CPU
 * then changed back to GL before its next use. All of them rely on the GlCopy fields of the
 * surface.
 */
#include "runtime/graphics/gl/gl_sync.h"

#include <algorithm>
#include <cstring>

#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_device.h"

namespace tarsk {
namespace {

// Packs the first character into the low byte; e.g. "DXT1" puts 'D' in bits 0..7 and '1' in bits
// 24..31.
constexpr uint32_t fourCC(const char* code) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// Codes other than the two tested fall through to 0x83F3.
GLenum compressedFormat(uint32_t code) {
    if (code == fourCC("DXT1")) return 0x83F1;  // RGBA S3TC DXT1
    if (code == fourCC("DXT3")) return 0x83F2;
    return 0x83F3;
}

// These masks are exactly the word that GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV unpacks (blue in
// the low byte, alpha or nothing in the top byte), so such stores go to GL unconverted.
bool isArgb32(const gxPixelFormat& f) {
    return f.depth() == 32 && f.redMask() == 0xFF0000 && f.greenMask() == 0xFF00 && f.blueMask() == 0xFF &&
           (f.alphaMask() == 0 || f.alphaMask() == 0xFF000000u);
}

// Level pixels as ARGB words the GL reads as BGRA bytes, or the store itself when it is
// already laid out so.
const void* argbPixels(GlDevice& device, const gxPixelFormat& f, const SurfaceLevel& level) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (isArgb32(f)) {
        // Row length counts pixels, so pitch / 4 lets GL step over padding at row ends; e.g. pitch
        // 1024 on a level 250 wide gives 256.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, level.pitch / 4);
        return level.bytes.data();
    }
    // Converted rows are packed tightly, so the row length goes back to the width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The returned pointer is into the device's scratch and stays valid only until scratch is used
    // again.
    std::vector<uint32_t>& words = device.scratch();
    words.resize(size_t(level.width) * size_t(level.height));
    int32_t bpp = f.bytesPerPixel();
    for (int32_t y = 0; y < level.height; ++y) {
        const uint8_t* row = level.bytes.data() + size_t(y) * level.pitch;
        uint32_t* out = words.data() + size_t(y) * level.width;
        for (int32_t x = 0; x < level.width; ++x) out[x] = f.read(row + x * bpp);
    }
    return words.data();
}

void upload(GlDevice& device, Surface& surface) {
    GlCopy& gl = surface.gl;
    // The first upload defines each level's storage; later uploads write into it with
    // glTexSubImage2D, which holds only while the levels keep their sizes.
    bool create = gl.texture == 0;
    if (create) {
        glGenTextures(1, &gl.texture);
        gl.device = &device;
    }
    glBindTexture(GL_TEXTURE_2D, gl.texture);
    for (size_t i = 0; i < surface.levels.size(); ++i) {
        const SurfaceLevel& level = surface.levels[i];
        // Compressed levels are sent whole each time, redefining the level even on updates.
        if (surface.fourCC) {
            glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), compressedFormat(surface.fourCC), level.width, level.height,
                                   0, GLsizei(level.bytes.size()), level.bytes.data());
            continue;
        }
        const void* pixels = argbPixels(device, surface.format, level);
        if (create) {
            glTexImage2D(GL_TEXTURE_2D, GLint(i), GL_RGBA8, level.width, level.height, 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, GLint(i), 0, 0, level.width, level.height, GL_BGRA,
                            GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        }
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (create) {
        // Mipmap sampling uses only the levels the store holds; e.g. 3 levels gives a maximum
        // level of 2.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(surface.levels.size()) - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, surface.levels.size() > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // A store without alpha reads as opaque, whatever its unused bits hold.
        if (!surface.fourCC && surface.format.alphaMask() == 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    // Recording the version lets textureOf skip uploading until the store changes again.
    gl.uploaded = true;
    gl.uploadedVersion = surface.version;
}

// Store pixels of the rectangle into the GL copy's level 0 (an ARGB or XRGB store).
void uploadRect(Surface& surface, const CanvasRect& r) {
    // The source pointer starts at the rectangle's top-left byte, with 4 bytes per pixel, and the
    // row length keeps GL stepping by the whole store pitch.
    SurfaceLevel& level = surface.levels[0];
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, level.pitch / 4);
    glBindTexture(GL_TEXTURE_2D, surface.gl.texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, level.bytes.data() + size_t(r.top) * level.pitch + size_t(r.left) * 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The rendered pixels of the rectangle into the store.
void readRect(GlDevice& device, Surface& surface, const CanvasRect& r) {
    // Texture rows and store rows both run from the top, so r.top is used unflipped.
    SurfaceLevel& level = surface.levels[0];
    const gxPixelFormat& f = surface.format;
    int32_t width = r.right - r.left, height = r.bottom - r.top, bpp = f.bytesPerPixel();
    uint8_t* first = level.bytes.data() + size_t(r.top) * level.pitch + size_t(r.left) * bpp;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.gl.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (isArgb32(f) && f.alphaMask()) {
        glPixelStorei(GL_PACK_ROW_LENGTH, level.pitch / 4);
        glReadPixels(r.left, r.top, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, first);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    } else {
        // The scratch holds the rectangle packed tightly, which f.write then spreads into the
        // store's layout.
        std::vector<uint32_t>& words = device.scratch();
        words.resize(size_t(width) * size_t(height));
        glReadPixels(r.left, r.top, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words.data());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) f.write(first + size_t(y) * level.pitch + x * bpp, words[size_t(y) * width + x]);
    }
    // Resets the read binding so that later blits and reads start from the default framebuffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// The part of the store read back on its own goes back to the GL copy when the CPU
// changed it.
void returnCpuRect(Surface& surface) {
    GlCopy& gl = surface.gl;
    if (gl.cpuRect.empty()) return;
    // An unchanged version means the store still equals the GL copy there, so the rectangle is
    // only forgotten.
    if (surface.version != gl.cpuVersion) {
        gl.device->makeCurrent();
        uploadRect(surface, gl.cpuRect);
    }
    // Cleared in both cases, so that the next sync reads the rectangle afresh.
    gl.cpuRect = {};
}

}  // namespace

// device is set only once a GL object exists; release skips names that are zero.
GlCopy::~GlCopy() {
    if (device) device->release(texture, framebuffer, depthBuffer);
}

uint32_t textureOf(GlDevice& device, Surface& surface) {
    device.makeCurrent();
    GlCopy& gl = surface.gl;
    // While the GL side is newer, the whole store is stale and must not overwrite the texture;
    // only a rectangle the CPU changed goes back.
    if (gl.gpuNewer) {
        returnCpuRect(surface);
    } else if (!gl.uploaded || gl.uploadedVersion != surface.version) {
        upload(device, surface);
    }
    return gl.texture;
}
bool beginRender(GlDevice& device, Surface& surface) {
    // Compressed stores cannot be render targets.
    if (surface.fourCC) return false;
    // Ensures the texture exists and holds the current pixels before it is attached.
    textureOf(device, surface);
    GlCopy& gl = surface.gl;
    if (!gl.framebuffer) {
        glGenFramebuffers(1, &gl.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl.texture, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    // The depth buffer follows wantsDepth: it is made at the store's size when wanted and detached
    // and deleted when no longer wanted.
    if (gl.wantsDepth && !gl.depthBuffer) {
        glGenRenderbuffers(1, &gl.depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, gl.depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, surface.width(), surface.height());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gl.depthBuffer);
    } else if (!gl.wantsDepth && gl.depthBuffer) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &gl.depthBuffer);
        gl.depthBuffer = 0;
    }
    glViewport(0, 0, surface.width(), surface.height());
    // The framebuffer stays bound whether or not it is complete.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Reading back waits until the CPU needs the pixels.
void endRender(Surface& surface) { surface.gl.gpuNewer = true; }

void readBackRendered(Surface& surface) {
    GlCopy& gl = surface.gl;
    // Cleared first, so that the flag also drops when there is no framebuffer to read from.
    gl.gpuNewer = false;
    if (!gl.device || !gl.framebuffer) return;
    // The CPU's edits go back first, otherwise the whole read-back would overwrite them with the
    // GL copy's older pixels.
    returnCpuRect(surface);
    gl.device->makeCurrent();
    readRect(*gl.device, surface, {0, 0, surface.width(), surface.height()});
    // The store now holds what the GL copy holds.
    ++surface.version;
    // Matches the bumped version, so textureOf sees nothing to upload.
    gl.uploadedVersion = surface.version;
}

void syncRectForCpu(Surface& surface, const CanvasRect& rect) {
    GlCopy& gl = surface.gl;
    if (!gl.gpuNewer) return;
    // Other layouts would lose bits outside the rectangle that a whole read-back loses.
    if (!isArgb32(surface.format) || !gl.device || !gl.framebuffer) {
        readBackRendered(surface);
        return;
    }
    // Clipped to the store; e.g. {-5, 0, 20, 10} on a store 16 wide gives {0, 0, 16, 10}.
    CanvasRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, surface.width()),
                 std::min(rect.bottom, surface.height())};
    // Nothing to read when the rectangle is empty or already read back since the last GL use.
    if (r.empty() || gl.cpuRect.contains(r)) return;
    // Only one rectangle is tracked, so a previous one goes back to GL (if it was changed) before
    // the new one replaces it.
    returnCpuRect(surface);
    gl.device->makeCurrent();
    readRect(*gl.device, surface, r);
    gl.cpuRect = r;
    // A later store version different from this one means the CPU changed the rectangle, and
    // returnCpuRect then uploads it.
    gl.cpuVersion = surface.version;
}

}  // namespace tarsk
