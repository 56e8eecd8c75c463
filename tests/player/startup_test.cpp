// The player's start under Xvfb: the desktop picture first, the loading bar, the quit path
// with its saves (also with Escape tapped at five frames a second), and the refusals of a
// 16-bit desktop and of a second instance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

constexpr int kWidth = 1280, kHeight = 800;
// The loading bar's fill: 396 x 12 pixels from (x - 198, y + 2), 20 pixels below the logo.
// The camera's linear fog (100 to 10000) darkens the desktop 640 units away by about 6 %.
constexpr int kFogTolerance = 20;
// The start-up windows (credits, start button, messages) along the bottom of the screen.
constexpr int kWindowBand = 90;
// The clock window (200 x 62) in the top-right corner, with its slab's shadow.
constexpr int kClockLeft = kWidth - 250, kClockBottom = 80;
// The camera control window (128 x 128, with its side walls) in the top-right corner.
constexpr int kCameraControlBottom = 150;
// Framing the start-up windows moves the camera 240 pixels right.
constexpr int kFramedShift = 240;
constexpr int kBarLeft = kWidth / 2 - 198, kBarRow = kHeight / 2 + kHeight / 4 + 20 + 8;

// Text `number` of the player's English texts.
std::string englishText(int number) {
    std::ifstream in(TARSK_PLAYER_TEXTS);
    std::string line, prefix = std::to_string(number) + "\t";
    while (std::getline(in, line))
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    return "";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the player on the virtual clock, its version request refused at once.
void startPlayer(PlayerRig& rig) {
    rig.start({binaryFolder() + "kestrova"}, {"TARSK_VIRTUAL_CLOCK_MS=16", "KESTROVA_HOSTS=www.kestrova.com=127.0.0.1:9"});
}

int barFill(const Screenshot& shot) {
    int fill = 0;
    while (fill < 396 && shot.at(kBarLeft + fill, kBarRow) == 0xFFFFFF) ++fill;
    return fill;
}

TEST(PlayerStart, OpensOnTheDesktopPictureShowsProgressAndQuitsWithEscape) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    // Without clouds the background's colours are known.
    hideClouds(rig.dataHome());
    startPlayer(rig);
    ASSERT_TRUE(waitFor("the player's window", [&] { return rig.windowShown("Kestrova Player"); }, 60000)) << rig.program().finish(0).err;
    // While loading: the corners show the desktop (unchanged until the camera's fog comes on
    // near the end of loading, then a little darker), the bar grows. The window maps black
    // at the graphics mode, before the program has drawn; such frames are counted.
    std::vector<int> fills;
    Screenshot shot;
    int blankFrames = 0, pictures = 0;
    for (int tries = 0; tries < 400; ++tries) {
        shot = rig.screenshot();
        if (shot.at(kWidth / 8 + 10, 10) == 0) {  // the red band is black: nothing drawn yet
            EXPECT_EQ(pictures, 0) << "a black frame after the first picture";
            ++blankFrames;
            continue;
        }
        int fill = barFill(shot);
        if (fill == 0 && !fills.empty()) break;  // the loading screen has gone
        int tolerance = pictures++ == 0 ? 0 : kFogTolerance;
        EXPECT_EQ(rig.differencesFromRoot(shot, 0, 0, 300, 200, tolerance), 0) << "picture " << pictures;
        // Above the message window, which opens at the bottom during loading.
        EXPECT_EQ(rig.differencesFromRoot(shot, kWidth - 300, kHeight - 200, kWidth, kHeight - kWindowBand, tolerance), 0)
            << "picture " << pictures;
        if (fill > 0 && (fills.empty() || fill != fills.back())) fills.push_back(fill);
    }
    RecordProperty("black_frames_before_the_first_picture", blankFrames);
    ASSERT_GE(fills.size(), 2u) << "the loading bar was seen at fewer than two steps";
    for (size_t i = 1; i < fills.size(); ++i) EXPECT_GT(fills[i], fills[i - 1]);
    // The loaded scene: the background all round the logo and the pointer in the middle,
    // above the start-up windows along the bottom and beside the clock, which has opened in
    // the top-right corner and moves up to 240 pixels left as the camera frames the windows,
    // and below the camera control window in the corner.
    EXPECT_EQ(differencesFromBackground(shot, 0, 0, kClockLeft - kFramedShift, kHeight / 4, kHeight), 0);
    EXPECT_GT(differencesFromBackground(shot, kClockLeft - kFramedShift, 0, kWidth, kClockBottom, kHeight), 2000);
    EXPECT_EQ(differencesFromBackground(shot, 0, 0, kWidth / 2 - 220, kHeight - kWindowBand, kHeight), 0);
    EXPECT_EQ(differencesFromBackground(shot, kWidth / 2 + 220, kClockBottom, kWidth - 160, kHeight - kWindowBand, kHeight), 0);
    EXPECT_EQ(differencesFromBackground(shot, kWidth - 160, kCameraControlBottom, kWidth, kHeight - kWindowBand, kHeight), 0);

    rig.focus("Kestrova Player");
    // Held long enough for a slow frame to sample it.
    rig.key("Escape", 3000);
    ProcessResult result = rig.program().finish(30000);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string config = readFile(rig.dataHome() + "Kestrova/kestrova.cfg");
    EXPECT_TRUE(config.starts_with("Hide clouds=True\r\nOpaque windows=False\r\nRun in ms window=False\r\n")) << config;
}

// Start-ups that cannot go on name the cause: no X display, an unreachable one, a missing
// library, a missing data file.
TEST(PlayerStart, NamesWhatIsMissing) {
    std::string folder = std::filesystem::temp_directory_path() / ("kestrova-missing-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder + "/bin");
    std::filesystem::copy_file(binaryFolder() + "kestrova", folder + "/bin/kestrova");
    std::filesystem::permissions(folder + "/bin/kestrova", std::filesystem::perms::owner_all);
    struct Case {
        const char* name;
        std::string program, display, expected;
    };
    const Case headless[] = {
        {"no display", binaryFolder() + "kestrova", "", "Kestrova needs an X display, and DISPLAY is not set."},
        {"unreachable display", binaryFolder() + "kestrova", ":1999", "Kestrova cannot reach the X display \":1999\" named by DISPLAY."},
        {"no libraries", folder + "/bin/kestrova", "",
         "User lib not found: user32.dll (looked for user32.dll, user32.so or libuser32.so in " + folder + "/bin/, " + folder +
             "/lib/tarsk/ and the system's library path)"},
    };
    for (const Case& c : headless) {
        ProcessResult result = runProcess({c.program}, {"DISPLAY=" + c.display, "WAYLAND_DISPLAY=", "HOME=" + folder});
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << c.name << ": " << result.err;
    }
    // Libraries found in ../lib/tarsk/ from the program (an installed prefix), no data files.
    std::filesystem::create_directories(folder + "/lib");
    std::filesystem::create_directory_symlink(binaryFolder(), folder + "/lib/tarsk");
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    rig.start({folder + "/bin/kestrova"});
    std::string expected = "Kestrova cannot find its data file english.loc (looked in " + folder + "/bin/ and " + folder +
                           "/bin/../share/kestrova/).";
    EXPECT_TRUE(waitFor("the missing file named on standard error",
                        [&] { return rig.program().errorSoFar().find(expected) != std::string::npos; }, 60000))
        << rig.program().errorSoFar();
    rig.stop();
    std::filesystem::remove_all(folder);
}

// friend_list.dat with one friend ("127.0.0.2", "Anna", password "pw", chat 1, phone 0,
// visio 1, flags 2), compressed at level 9 as the player writes it; given to the player
// compressed at level 1 (its second byte), so that only a rewrite gives the first form.
const std::string kFriendList("\x78\xda\x33\x34\x32\xd7\x33\x00\x42\x23\x06\xc7\xbc\xbc\x44\x86\x82\x72\x06\x46"
                              "\x06\x08\x00\xd1\x4c\x40\x0c\x00\x65\xbd\x04\x20\xde\x24\x9a\x00\x22\x00\x00\x00", 40);
std::string fastFriendList() { return std::string("\x78\x01", 2) + kFriendList.substr(2); }

TEST(PlayerStart, QuitsWithEscapeTappedBetweenSlowFrames) {
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    hideClouds(rig.dataHome());
    std::ofstream(rig.dataHome() + "Kestrova/friend_list.dat", std::ios::binary) << fastFriendList();
    rig.start({binaryFolder() + "kestrova"},
              {"TARSK_SLOW_FRAMES_MS=200", "KESTROVA_HOSTS=www.kestrova.com=127.0.0.1:9"});
    ASSERT_TRUE(waitFor("the player's window", [&] { return rig.windowShown("Kestrova Player"); }, 60000)) << rig.program().finish(0).err;
    // Loaded: the background has replaced the desktop picture and the clock has opened.
    ASSERT_TRUE(waitFor("the loaded scene",
        [&] {
            Screenshot shot = rig.screenshot();
            return differencesFromBackground(shot, 0, 0, kClockLeft - kFramedShift, kHeight / 4, kHeight) == 0 &&
                   differencesFromBackground(shot, kClockLeft - kFramedShift, 0, kWidth, kClockBottom, kHeight) > 2000;
        },
        120000));
    rig.focus("Kestrova Player");
    rig.tap("Escape");
    ProcessResult result = rig.program().finish(30000);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string config = readFile(rig.dataHome() + "Kestrova/kestrova.cfg");
    EXPECT_TRUE(config.starts_with("Hide clouds=True\r\nOpaque windows=False\r\n")) << config;
    EXPECT_EQ(readFile(rig.dataHome() + "Kestrova/friend_list.dat"), kFriendList) << "the friend list read at start and rewritten";
}

struct Refusal {
    const char* name;
    int depth;
    bool secondInstance;
    int text;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class PlayerRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PlayerRefusal, ShowsItsTextAndLeavesTheSavedFiles) {
    const Refusal& refusal = GetParam();
    PlayerRig rig({kWidth, kHeight, refusal.depth});
    ASSERT_TRUE(rig.ready());
    std::string saved = rig.dataHome() + "Kestrova/";
    std::filesystem::create_directories(saved);
    std::ofstream(saved + "kestrova.cfg") << "Hide clouds=True\r\n";
    std::unique_ptr<RunningProcess> first;
    if (refusal.secondInstance) {
        std::vector<std::string> environment = rig.environment();
        environment.push_back("TARSK_VIRTUAL_CLOCK_MS=16");
        first = std::make_unique<RunningProcess>(std::vector<std::string>{binaryFolder() + "kestrova"}, environment);
        ASSERT_TRUE(waitFor("the player's window", [&] { return rig.windowShown("Kestrova Player"); }, 60000)) << first->finish(0).err;
    }
    startPlayer(rig);
    std::string expected = "Error!: " + englishText(refusal.text);
    ASSERT_TRUE(waitFor("\"" + expected + "\" on standard error", [&] { return rig.program().errorSoFar().find(expected) != std::string::npos; }, 60000));
    ProcessResult result = rig.stop();  // closes the message box
    EXPECT_LT(result.status, 128) << result.err;
    EXPECT_EQ(readFile(saved + "kestrova.cfg"), "Hide clouds=True\r\n");
    EXPECT_FALSE(std::filesystem::exists(saved + "winmem.dat"));
    if (first) first->finish(0);
}

const Refusal kRefusals[] = {
    {"SixteenBitDesktop", 16, false, 1},
    {"SecondInstance", 24, true, 4},
};
INSTANTIATE_TEST_SUITE_P(Player, PlayerRefusal, ::testing::ValuesIn(kRefusals), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarsk::test
