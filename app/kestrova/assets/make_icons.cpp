// Builds the player's desktop icons from its logo: square PNGs of the sizes given, drawn
// from the logo's picture (its disc and ring with the letter over them, box-filtered
// down), and a scalable SVG of the same shapes.
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pictures.h"

using namespace kestrova::assets;

namespace {

// The logo and its second layer as one picture, square (the logo is 919 x 915).
Picture squareLogo() {
    Picture logo = logoPicture(), letter = logoSecondLayer();
    int side = logo.width;
    Picture square(side, side);
    std::fill(square.pixels.begin(), square.pixels.end(), 0u);
    int top = (side - logo.height) / 2;
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) {
            uint32_t below = logo.at(x, y), above = letter.at(x, y);
            float a = float(above >> 24) / 255, b = float(below >> 24) / 255;
            float alpha = a + b * (1 - a);
            uint32_t out = 0;
            if (alpha > 0)
                for (int shift : {0, 8, 16}) {
                    float c = (float(above >> shift & 0xFF) * a + float(below >> shift & 0xFF) * b * (1 - a)) / alpha;
                    out |= uint32_t(c + 0.5f) << shift;
                }
            square.at(x, y + top) = out | uint32_t(alpha * 255 + 0.5f) << 24;
        }
    return square;
}

// Box filter to size x size, colours weighted by their alpha.
Picture shrink(const Picture& source, int size) {
    Picture out(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int x0 = x * source.width / size, x1 = (x + 1) * source.width / size;
            int y0 = y * source.height / size, y1 = (y + 1) * source.height / size;
            double sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    uint32_t p = source.pixels[size_t(sy) * size_t(source.width) + size_t(sx)];
                    double a = double(p >> 24);
                    sum[0] += a;
                    for (int c = 0; c < 3; ++c) sum[c + 1] += double(p >> (16 - 8 * c) & 0xFF) * a;
                }
            double count = double((x1 - x0) * (y1 - y0));
            uint32_t pixel = uint32_t(sum[0] / count + 0.5) << 24;
            if (sum[0] > 0)
                for (int c = 0; c < 3; ++c) pixel |= uint32_t(sum[c + 1] / sum[0] + 0.5) << (16 - 8 * c);
            out.at(x, y) = pixel;
        }
    return out;
}

// The logo's shapes: the shaded disc (radius 440), the ring from 410 to 440 and the
// letter's three strokes (520 high, 520 / 7 thick, round ends).
const char kSvg[] = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="-460 -460 920 920">
  <defs>
    <radialGradient id="shade" cx="0" cy="0" r="440" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#285ac8"/>
      <stop offset="1" stop-color="#16326e"/>
    </radialGradient>
  </defs>
  <circle r="440" fill="url(#shade)"/>
  <circle r="425" fill="none" stroke="#fafaff" stroke-width="30"/>
  <g stroke="#ffffff" stroke-width="74.3" stroke-linecap="round" fill="none">
    <line x1="-117" y1="-260" x2="-117" y2="260"/>
    <line x1="-104" y1="26" x2="143" y2="-260"/>
    <line x1="-26" y1="-39" x2="156" y2="260"/>
  </g>
</svg>
)svg";

bool writeBytes(const std::string& path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(data, 1, size, file) == size;
    if (file) ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icons FOLDER SIZE...\n");
        return 2;
    }
    FreeImage_Initialise(FALSE);
    std::string folder = std::string(argv[1]) + "/";
    Picture logo = squareLogo();
    bool ok = true;
    for (int i = 2; i < argc && ok; ++i) {
        int size = std::atoi(argv[i]);
        if (size < 1 || size > logo.width) return 2;
        Bytes png = pngFile(shrink(logo, size), true);
        ok = writeBytes(folder + "kestrova-" + std::to_string(size) + ".png", png.data(), png.size());
    }
    ok = ok && writeBytes(folder + "kestrova.svg", kSvg, sizeof kSvg - 1);
    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
