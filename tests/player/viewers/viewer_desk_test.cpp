// The picture and text viewers on the desk of viewer_desk.tb (1280 x 800, real clock): the
// files made here and Debian's sample pictures open one after another in one desk; the
// last, a picture of four coloured quarters, stays on screen to be looked at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "tests/kestrova_lib/png_file.h"
#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

const std::string kSamples = "/usr/libexec/installed-tests/SDL2_image/";
// Sample pictures of the kinds the media library lists; the pnm and tif samples are
// linked under the library's names for their kinds.
const std::vector<std::pair<std::string, std::string>> kSamplePictures = {
    {"sample.bmp", "sample.bmp"}, {"palette.gif", "palette.gif"}, {"sample.ico", "sample.ico"},
    {"sample.jpg", "sample.jpg"}, {"sample.pcx", "sample.pcx"}, {"sample.png", "sample.png"},
    {"sample.xpm", "sample.xpm"}, {"sample.pnm", "sample.ppm"}, {"sample.tif", "sample.tiff"}};

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

uint32_t quarters(int x, int y) {
    bool right = x >= 2000, bottom = y >= 1500;
    return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
}
uint32_t grey(int, int) { return 0xFF808080; }

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A BMP header claiming 100000 x 100000 pixels of 24 bits, followed by a few bytes.
std::string hostileBmp() {
    std::string file(64, '\0');
    auto put = [&](int at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) file[at + i] = char(value >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put(2, 64, 4), put(10, 54, 4), put(14, 40, 4), put(18, 100000, 4), put(22, 100000, 4), put(26, 1, 2), put(28, 24, 2);
    return file;
}

class ViewerDesk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("viewer-desk-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::vector<std::string> files;
        auto add = [&](const std::string& name) { files.push_back(folder_ + "/" + name); };
        for (auto& [sample, name] : kSamplePictures) {
            fs::create_symlink(kSamples + sample, folder_ + "/" + name);
            add(name);
        }
        auto one = pngFile(1, 1, grey);
        writeFile(folder_ + "/one.png", std::string(one.begin(), one.end()));
        add("one.png");
        writeFile(folder_ + "/empty.png", "");
        add("empty.png");
        writeFile(folder_ + "/hostile.bmp", hostileBmp());
        add("hostile.bmp");
        add("missing.png");
        writeFile(folder_ + "/no_final_break.txt", "first\r\nsecond\tpart\n\nlast");
        add("no_final_break.txt");
        writeFile(folder_ + "/empty.txt", "");
        add("empty.txt");
        {
            std::ofstream big(folder_ + "/big.txt", std::ios::binary);
            char line[51];
            for (int n = 1; n <= kBigLines; ++n) {
                snprintf(line, sizeof line, "line %07d %036d\n", n, 0);
                big.write(line, 50);
            }
        }
        add("big.txt");
        add("song.mp3");
        auto big = pngFile(4000, 3000, quarters);
        writeFile(folder_ + "/quarters.png", std::string(big.begin(), big.end()));
        add("quarters.png");
        std::ofstream list(folder_ + "/files.txt");
        for (auto& file : files) list << file << "\n";
        list.close();

        rig_ = std::make_unique<PlayerRig>(RigOptions{1280, 800, 24});
        if (!rig_->ready()) return;
        rig_->start({binaryFolder() + "tarsk", "run", "--debug", TARSK_VIEWER_PROGRAMS "/viewer_desk.tb",
                     binaryFolder() + " " + folder_ + "/files.txt"},
                    {"TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH});
        // Compiling the desk takes minutes on a busy machine.
        started_ = bool(waitFor("the desk to be ready", [] {
            return rig_->program().outputSoFar().find("ready\n") != std::string::npos || rig_->program().ended();
        }, 600000)) && !rig_->program().ended();
        std::istringstream lines(rig_->program().outputSoFar());
        for (std::string line; std::getline(lines, line);) {
            size_t space = line.find(' ', line.find(' ') + 1);
            if (space != std::string::npos) log_[line.substr(0, space)] += line.substr(space + 1) + "\n";
        }
    }
    static void TearDownTestSuite() {
        if (rig_ && rig_->ready() && !rig_->program().ended()) rig_->stop();
        rig_.reset();
        fs::remove_all(folder_);
    }
    void SetUp() override {
        ASSERT_TRUE(rig_->ready());
        ASSERT_TRUE(started_) << rig_->program().outputSoFar() << rig_->program().errorSoFar();
    }
    // What was logged for "KIND NAME", one line per entry.
    static std::string logged(const std::string& kind, const std::string& name) { return log_[kind + " " + name]; }

    static constexpr int kBigLines = 1048576;
    static inline std::string folder_;
    static inline std::unique_ptr<PlayerRig> rig_;
    static inline bool started_ = false;
    static inline std::map<std::string, std::string> log_;
};

TEST_F(ViewerDesk, LargePictureIsHalvedToFitTheTextureAndFittedIntoTheWindow) {
    // Halved twice (4000 -> 2000 -> 1000), shown 480 x 360 (tall for 580 x 360) at the top.
    EXPECT_EQ(logged("picture", "quarters.png"), "shown 1000x750 of 4000x3000 at 60,20,480,360\n");
}

TEST_F(ViewerDesk, TinyAndSamplePicturesDecodeAndBadOnesLeaveNoPicture) {
    EXPECT_EQ(logged("picture", "one.png"), "shown 1x1 of 1x1 at 120,20,360,360\n");
    for (auto& [sample, name] : kSamplePictures) {
        EXPECT_TRUE(logged("picture", name).starts_with("shown ")) << name << ": " << logged("picture", name);
    }
    for (const char* bad : {"empty.png", "hostile.bmp", "missing.png"}) {
        EXPECT_EQ(logged("picture", bad), "failed\n") << bad;
    }
    EXPECT_EQ(logged("not", "a"), "viewer " + folder_ + "/song.mp3\n");
}

TEST_F(ViewerDesk, TextShowsEveryLineWithControlsAsQuestionMarks) {
    std::string text = logged("text", "no_final_break.txt");
    // CR LF, LF and an empty line end lines; the last line has no break; a tab shows "?".
    EXPECT_TRUE(text.starts_with("lines 4|")) << text;
    EXPECT_NE(text.find(" first rows first|second?part||last\n"), std::string::npos) << text;
    EXPECT_TRUE(logged("text", "empty.txt").starts_with("lines 0|")) << logged("text", "empty.txt");
}

TEST_F(ViewerDesk, LargeTextOpensAtOnceAndScrollsToItsMiddle) {
    std::string text = logged("text", "big.txt");
    std::istringstream lines(text);
    std::string first, scrolled, held;
    std::getline(lines, first), std::getline(lines, scrolled), std::getline(lines, held);
    // The first rows show before the whole file is indexed.
    int known = std::stoi(first.substr(6));
    int millis = std::stoi(first.substr(first.find('|') + 1));
    EXPECT_LT(known, kBigLines) << first;
    EXPECT_NE(first.find(" first rows line 0000001 "), std::string::npos) << first;
    EXPECT_EQ(scrolled, "scrolled to 524288: line 0524288 " + std::string(36, '0'));
    long bytes = std::stol(held.substr(5));
    // The line starts and the list's stores (4 bytes per line each), not the file.
    EXPECT_LT(bytes, 24L << 20) << held;
    std::cout << "50 MB text: first rows after " << millis << " ms, " << bytes << " bytes held\n";
}

TEST_F(ViewerDesk, PictureShowsUprightInItsWindow) {
    // The window (600 x 400) is centred: its picture (60, 20, 480 x 360) spans screen x 400..880,
    // y 220..580; a quarter of it per colour.
    Screenshot shot = awaitScreenshot([](const Screenshot& s) { return s.at(520, 310) == 0xFF0000; },
                                      [] { usleep(100000); });
    keepScreenshot(shot, "viewer_desk_picture");
    const struct {
        int x, y;
        uint32_t colour;
    } points[] = {{520, 310, 0xFF0000}, {760, 310, 0x00FF00}, {520, 490, 0x0000FF}, {760, 490, 0xFFFFFF}};
    for (auto& point : points) {
        EXPECT_EQ(shot.at(point.x, point.y), point.colour) << point.x << "," << point.y;
    }
}

}  // namespace
}  // namespace tarsk::test
