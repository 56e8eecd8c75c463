/*
 * Draws the player's pictures in code and converts them for its data files. Shapes are signed
 * distance functions, negative inside, that paint blends into a Picture in the order it is called,
 * so later shapes cover earlier ones. The clouds come from hashed value noise summed over octaves.
 * pngFile encodes a Picture through a FreeImage memory stream, and alphaAsGrey turns its alpha
 * into a separate grey picture.
 */
#include "pictures.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>

namespace kestrova::assets {
namespace {

uint32_t argb(int a, int r, int g, int b) {
    // Channels are clamped to 0..255 before packing, so out-of-range shades saturate instead of
    // spilling into the next byte.
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Smooth value noise in 0..1 from a lattice hash.
float latticeValue(int x, int y, uint32_t seed) {
    // An integer hash of the lattice point and seed; unsigned overflow wraps, and the low 16 bits
    // of the mixed hash are scaled to 0..1.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float valueNoise(float x, float y, uint32_t seed) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    // The smoothstep 3t² − 2t³ gives the blend zero slope at lattice points, so cells join without
    // creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float top = latticeValue(x0, y0, seed) + (latticeValue(x0 + 1, y0, seed) - latticeValue(x0, y0, seed)) * fx;
    float bottom = latticeValue(x0, y0 + 1, seed) + (latticeValue(x0 + 1, y0 + 1, seed) - latticeValue(x0, y0 + 1, seed)) * fx;
    return top + (bottom - top) * fy;
}

float fractalNoise(float x, float y, uint32_t seed) {
    float sum = 0, weight = 0.5f;
    // Five octaves, each at twice the frequency, half the weight and the next seed; the weights
    // sum to 0.96875, so dividing by 0.97 keeps the result just below 1.
    for (int octave = 0; octave < 5; ++octave, weight *= 0.5f, x *= 2, y *= 2) sum += weight * valueNoise(x, y, seed + uint32_t(octave));
    return sum / 0.97f;
}

// Fills the pixels inside `inside(dx, dy)` (coordinates relative to the centre) with an
// edge one pixel soft.
template <typename Shape>
void paint(Picture& picture, uint32_t colour, Shape distance) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Adding 0.5 samples pixel centres: in a 200-wide picture, pixel 99 lies at -0.5 and
            // pixel 100 at 0.5.
            float d = distance(float(x) - picture.width / 2.0f + 0.5f, float(y) - picture.height / 2.0f + 0.5f);
            // Coverage falls linearly from 1 at distance -0.5 to 0 at 0.5, so a pixel centred on
            // the edge gets half the colour.
            float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (cover <= 0) continue;
            uint32_t& p = picture.at(x, y);
            auto mix = [cover](uint32_t a, uint32_t b, int shift) {
                return uint32_t(float(a >> shift & 0xFF) * (1 - cover) + float(b >> shift & 0xFF) * cover + 0.5f) << shift;
            };
            // Alpha is blended like the colours, so on a transparent background a half-covered
            // pixel gets alpha 128.
            p = mix(p, colour, 24) | mix(p, colour, 16) | mix(p, colour, 8) | mix(p, colour, 0);
        }
}

float ring(float dx, float dy, float outer, float inner) {
    float r = std::sqrt(dx * dx + dy * dy);
    // Negative only between the radii: outside the outer one r − outer is positive, and inside the
    // inner one inner − r is.
    return std::max(r - outer, inner - r);
}

float disc(float dx, float dy, float radius) { return std::sqrt(dx * dx + dy * dy) - radius; }

float box(float dx, float dy, float halfWidth, float halfHeight) { return std::max(std::fabs(dx) - halfWidth, std::fabs(dy) - halfHeight); }

// The distance to the segment from (ax, ay) to (bx, by), less half its thickness.
float stroke(float x, float y, float ax, float ay, float bx, float by, float thickness) {
    float vx = bx - ax, vy = by - ay;
    // t projects the point onto the segment; clamping it to 0..1 measures beyond the segment from
    // the nearer end, which rounds the ends.
    float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    float dx = x - ax - t * vx, dy = y - ay - t * vy;
    return std::sqrt(dx * dx + dy * dy) - thickness / 2;
}

Picture transparent(int width, int height) {
    Picture picture(width, height);
    // The constructor fills opaque black, so pictures that start here are first cleared to alpha
    // 0.
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0u);
    return picture;
}

// The letter K of the logo, centred, `size` pixels high.
float letterK(float x, float y, float size) {
    // For size 520: h = 260 and the strokes are about 74.3 thick.
    float h = size / 2, t = size / 7;
    float stem = stroke(x, y, -h * 0.45f, -h, -h * 0.45f, h, t);
    float upper = stroke(x, y, -h * 0.4f, h * 0.1f, h * 0.55f, -h, t);
    float lower = stroke(x, y, -h * 0.1f, -h * 0.15f, h * 0.6f, h, t);
    return std::min({stem, upper, lower});
}

}  // namespace

Bytes pngFile(const Picture& picture, bool withAlpha) {
    FIBITMAP* bitmap = FreeImage_Allocate(picture.width, picture.height, withAlpha ? 32 : 24);
    for (int y = 0; y < picture.height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, picture.height - 1 - y);  // FreeImage rows run bottom-up
        for (int x = 0; x < picture.width; ++x) {
            uint32_t p = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
            BYTE* pixel = row + x * (withAlpha ? 4 : 3);
            pixel[FI_RGBA_RED] = BYTE(p >> 16);
            pixel[FI_RGBA_GREEN] = BYTE(p >> 8);
            pixel[FI_RGBA_BLUE] = BYTE(p);
            if (withAlpha) pixel[FI_RGBA_ALPHA] = BYTE(p >> 24);
        }
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, PNG_Z_BEST_COMPRESSION);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // The bytes belong to the memory stream, so they are copied before CloseMemory frees it.
    Bytes file(data, data + size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return file;
}

Picture alphaAsGrey(const Picture& picture) {
    Picture grey(picture.width, picture.height);
    // Multiplying the alpha byte by 0x10101 repeats it in red, green and blue: alpha 0x80 gives
    // 0xFF808080.
    for (size_t i = 0; i < picture.pixels.size(); ++i) grey.pixels[i] = 0xFF000000u | (picture.pixels[i] >> 24) * 0x10101u;
    return grey;
}

Bytes cloudPixels(int index) {
    Bytes pixels;
    pixels.reserve(256 * 256 * 2);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float dx = (float(x) - 127.5f) / 128, dy = (float(y) - 127.5f) / 128;
            // Falloff is 1 at the centre and 0 at 128 pixels out; it is squared below so the edge
            // fades faster.
            float falloff = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            float n = fractalNoise(float(x) / 48, float(y) / 48, uint32_t(index) * 97u + 11u);
            // Noise below 0.35 is clear; near the centre, noise 0.6 gives 0.25 × 2.2 × 1.6 = 0.88,
            // stored as alpha 224 with grey 190 + 39 = 229.
            float density = std::clamp((n - 0.35f) * 2.2f, 0.0f, 1.0f) * falloff * falloff * 1.6f;
            pixels.push_back(uint8_t(std::clamp(190.0f + n * 65, 0.0f, 255.0f)));
            // The 1.6 gain can take density past 1, so it is clamped again here.
            pixels.push_back(uint8_t(std::clamp(density, 0.0f, 1.0f) * 255));
        }
    return pixels;
}

Picture diskIndicator() {
    Picture picture = transparent(200, 200);
    // Painted in order: the dark body, the platter centred 10 pixels left, its hub, and a red
    // light towards the lower right.
    paint(picture, argb(255, 60, 60, 70), [](float x, float y) { return box(x, y, 80, 60); });
    paint(picture, argb(255, 150, 150, 165), [](float x, float y) { return disc(x + 10, y, 45); });
    paint(picture, argb(255, 60, 60, 70), [](float x, float y) { return disc(x + 10, y, 8); });
    paint(picture, argb(255, 230, 40, 30), [](float x, float y) { return disc(x - 62, y - 42, 7); });
    return picture;
}

Picture cdIndicator() {
    Picture picture = transparent(200, 200);
    paint(picture, argb(255, 200, 205, 220), [](float x, float y) { return ring(x, y, 90, 14); });
    paint(picture, argb(255, 150, 190, 240), [](float x, float y) { return ring(x, y, 70, 40); });
    paint(picture, argb(255, 120, 120, 130), [](float x, float y) { return ring(x, y, 22, 14); });
    return picture;
}

Picture cameraIcon() {
    Picture picture(64, 64);
    paint(picture, argb(255, 220, 220, 220), [](float x, float y) { return box(x + 6, y, 20, 14); });
    // The max keeps only the part of the box where x + |y| exceeds 14.
    paint(picture, argb(255, 220, 220, 220), [](float x, float y) { return std::max(box(x - 20, y, 8, 12), -x + 14 - std::fabs(y)); });
    paint(picture, argb(255, 0, 0, 0), [](float x, float y) { return disc(x + 6, y, 7); });
    return picture;
}

Picture videoSiteLogo() {
    Picture picture(128, 48);
    paint(picture, argb(255, 200, 30, 30), [](float x, float y) { return box(x, y, 60, 20); });
    paint(picture, argb(255, 255, 255, 255), [](float x, float y) {
        // The max intersects three half-planes into a white triangle pointing right.
        return std::max({-x - 10, x - 12 + std::fabs(y) * 1.2f, std::fabs(y) - 12});
    });
    return picture;
}

Picture logoPicture() {
    Picture picture = transparent(919, 915);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            float dx = float(x) - 459.5f, dy = float(y) - 457.5f;
            float r = std::sqrt(dx * dx + dy * dy);
            if (r > 440) continue;
            // Shade runs from 1 at the centre to 0.55 at radius 440, so the centre pixel is (40,
            // 90, 200).
            float shade = 0.55f + 0.45f * (1 - r / 440);
            // Alpha ramps from 0 at radius 440 to full one pixel inside it.
            float alpha = std::clamp(440 - r, 0.0f, 1.0f);
            picture.at(x, y) = argb(int(alpha * 255), int(40 * shade), int(90 * shade), int(200 * shade));
        }
    paint(picture, argb(255, 250, 250, 255), [](float x, float y) { return ring(x, y, 440, 410); });
    return picture;
}

Picture logoSecondLayer() {
    Picture picture = transparent(919, 915);
    paint(picture, argb(255, 255, 255, 255), [](float x, float y) { return letterK(x, y, 520); });
    return picture;
}

}  // namespace kestrova::assets
