// Builds the player's scene data file: records of int32 length and a compressed bank, in
// this order: 8 clouds, the hard-disk indicator and its alpha, the CD indicator and its
// alpha, the camera icon, the video-site logo, fonts 1 and 2, then the logo, its alpha
// and its second layer.
#include <FreeImage.h>

#include <cstdio>

#include "compressed_bank.h"
#include "font_atlas.h"
#include "pictures.h"

using namespace kestrova::assets;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_scene_data OUT.dat FONT1.ttf FONT2.ttf\n");
        return 2;
    }
    FreeImage_Initialise(FALSE);
    Bytes file;
    for (int cloud = 0; cloud < 8; ++cloud) appendCompressedRecord(file, cloudPixels(cloud));
    for (const Picture& indicator : {diskIndicator(), cdIndicator()}) {
        appendCompressedRecord(file, pngFile(indicator));
        appendCompressedRecord(file, pngFile(alphaAsGrey(indicator)));
    }
    appendCompressedRecord(file, pngFile(cameraIcon()));
    appendCompressedRecord(file, pngFile(videoSiteLogo()));
    for (const char* face : {argv[2], argv[3]}) {
        Bytes table = fontTable(face, 16);
        if (table.empty()) return 1;
        appendCompressedRecord(file, table);
    }
    Picture logo = logoPicture();
    appendCompressedRecord(file, pngFile(logo));
    appendCompressedRecord(file, pngFile(alphaAsGrey(logo)));
    appendCompressedRecord(file, pngFile(logoSecondLayer(), true));
    FreeImage_DeInitialise();
    return writeFile(argv[1], file) ? 0 : 1;
}
