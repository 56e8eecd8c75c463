// The system as a new user meets it: the README's first command on a clean build folder
// reaches the player's scene, and the installed system (moved to another prefix) runs
// programs and the player; the Debian package and the desktop entry pass their checkers.
// The tests run in order in one process: the package is made from the first one's build.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280, kHeight = 800;
// The scene is up once the background shows above the start-up windows, left of the
// clock (framed, up to 240 pixels left of the top-right corner): during loading the
// desktop's picture shows there.
constexpr int kSceneRight = kWidth - 250 - 240, kSceneBottom = kHeight / 4;

const std::string kBuild = TARSK_PACKAGING_BUILD;
const std::string kSource = TARSK_SOURCE_FOLDER;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for the player's window and then its scene; a build before it may take minutes.
::testing::AssertionResult sceneShown(PlayerRig& rig, int windowMillis) {
    auto start = std::chrono::steady_clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    ::testing::AssertionResult window =
        waitFor("the player's window", [&] { return rig.windowShown("Kestrova Player") || rig.program().ended(); }, windowMillis);
    if (!window) return window;
    if (rig.program().ended()) return ::testing::AssertionFailure() << "the program ended before its window showed";
    ::testing::Test::RecordProperty("seconds_to_window", std::to_string(seconds()));
    ::testing::AssertionResult scene = waitFor("the player's scene", [&] {
        Screenshot shot = rig.screenshot();
        return !shot.empty() && differencesFromBackground(shot, 0, 0, kSceneRight, kSceneBottom, kHeight) == 0;
    }, 120000);
    ::testing::Test::RecordProperty("seconds_to_scene", std::to_string(seconds()));
    return scene;
}

std::string temporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarsk-install-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : "";
}

// The libraries ("name.dll") that the player's declaration files bind.
std::vector<std::string> boundLibraries() {
    std::vector<std::string> libraries;
    for (const fs::directory_entry& entry : fs::directory_iterator(kSource + "/app/kestrova"))
        if (entry.path().extension() == ".decls") {
            std::ifstream file(entry.path());
            for (std::string line; std::getline(file, line);)
                if (line.starts_with(".lib \"")) libraries.push_back(line.substr(6, line.find('"', 6) - 6));
        }
    return libraries;
}

// True when the build's program folder holds the library in a form the runtime looks for.
bool besidePlayer(std::string library) {
    std::string stem = library.substr(0, library.size() - 4), lower = stem;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : {stem + ".so", "lib" + stem + ".so", lower + ".so", "lib" + lower + ".so"})
        if (fs::exists(kBuild + "/bin/" + name)) return true;
    return false;
}

// A command found through PATH, without a display.
ProcessResult run(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "/usr/bin/env");
    return runProcess(argv, {"DISPLAY=", "WAYLAND_DISPLAY="});
}

TEST(FirstCommand, BuildsOnlyWhatItNeedsAndStartsThePlayer) {
    fs::remove_all(kBuild);
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    hideClouds(rig.dataHome());
    // The build keeps the compiler cache of the user running the tests, not the rig's home's.
    std::string cache = run({"ccache", "-k", "cache_dir"}).out;
    cache = cache.substr(0, cache.find('\n'));
    rig.start({"/bin/bash", kSource + "/tools/run.sh"},
              {"TARSK_BUILD_DIR=" + kBuild, "TARSK_VIRTUAL_CLOCK_MS=16", "CCACHE_DIR=" + cache});
    ASSERT_TRUE(sceneShown(rig, 3600000)) << rig.program().outputSoFar() << rig.program().errorSoFar();
    keepScreenshot(rig.screenshot(), "first_command");
    ProcessResult result = rig.stop(60000);
    EXPECT_EQ(result.status, 0) << result.err;
    // Building the player alone built every library it binds.
    std::string notBuiltYet = " " TARSK_LIBRARIES_NOT_BUILT_YET " ";
    std::vector<std::string> libraries = boundLibraries();
    EXPECT_GE(libraries.size(), 10u);
    for (const std::string& library : libraries) {
        std::string stem = library.substr(0, library.size() - 4);
        bool expected = notBuiltYet.find(" " + stem + " ") == std::string::npos;
        EXPECT_EQ(besidePlayer(library), expected) << library;
    }
}

TEST(Install, PackageIsCleanAndTheMovedPrefixRunsProgramsAndThePlayer) {
    ASSERT_TRUE(fs::exists(kBuild + "/bin/kestrova")) << "the first command's build is missing";
    // The package: every installed target, without the tests and benchmarks.
    ProcessResult configured = run({"cmake", "-S", kSource, "-B", kBuild, "-DTARSK_TESTS=OFF", "-DTARSK_BENCH=OFF"});
    ASSERT_EQ(configured.status, 0) << configured.err;
    ProcessResult packaged = run({"cmake", "--build", kBuild, "-j2", "--target", "package"});
    ASSERT_EQ(packaged.status, 0) << packaged.out << packaged.err;
    std::string package;
    for (const fs::directory_entry& entry : fs::directory_iterator(kBuild))
        if (entry.path().extension() == ".deb") package = entry.path();
    ASSERT_FALSE(package.empty());
    ProcessResult info = run({"dpkg-deb", "--info", package});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Depends: "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("libfreeimage3"), std::string::npos) << info.out;
    ProcessResult contents = run({"dpkg-deb", "--contents", package});
    for (const char* file : {"./usr/bin/tarsk", "./usr/bin/kestrova", "./usr/lib/tarsk/tarsk-runtime",
                             "./usr/lib/tarsk/libkestrova.so", "./usr/share/kestrova/kestrova.dat",
                             "./usr/share/applications/kestrova.desktop", "./usr/share/icons/hicolor/scalable/apps/kestrova.svg",
                             "./usr/share/man/man1/kestrova.1.gz"})
        EXPECT_NE(contents.out.find(file), std::string::npos) << file;
    ProcessResult lint = run({"lintian", "--fail-on", "error", package});
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;

    // Installed into one prefix, then moved: lookups go from the executable's folder.
    std::string scratch = temporaryFolder();
    std::string first = scratch + "/first", moved = scratch + "/moved";
    ProcessResult installed = run({"cmake", "--install", kBuild, "--prefix", first});
    ASSERT_EQ(installed.status, 0) << installed.err;
    fs::rename(first, moved);
    EXPECT_EQ(run({"desktop-file-validate", moved + "/share/applications/kestrova.desktop"}).status, 0);

    // tarsk runs an example from another folder, and builds a standalone program there.
    std::string work = scratch + "/work";
    fs::create_directories(work);
    ProcessResult example = runProcess({"/bin/sh", "-c", "cd " + work + " && " + moved + "/bin/tarsk run " + moved +
                                                             "/share/tarsk/examples/files_banks.tb"},
                                       {"DISPLAY=", "WAYLAND_DISPLAY=", "TARSK_CACHE=" + scratch + "/cache"});
    EXPECT_EQ(example.status, 0) << example.out << example.err;
    EXPECT_FALSE(example.out.empty());
    ProcessResult standalone = runProcess({"/bin/sh", "-c", "cd " + work + " && " + moved + "/bin/tarsk build " + moved +
                                                                "/share/tarsk/examples/files_banks.tb -o files_banks && ./files_banks"},
                                          {"DISPLAY=", "WAYLAND_DISPLAY=", "TARSK_CACHE=" + scratch + "/cache"});
    EXPECT_EQ(standalone.status, 0) << standalone.err;
    EXPECT_EQ(standalone.out, example.out);
    ProcessResult help = run({moved + "/bin/kestrova", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, readFile(kSource + "/app/kestrova/usage.txt"));

    // The installed player, from another folder, with a music file on its command line.
    PlayerRig rig({kWidth, kHeight, 24});
    ASSERT_TRUE(rig.ready());
    hideClouds(rig.dataHome());
    rig.start({"/bin/sh", "-c", "cd " + work + " && exec " + moved + "/bin/kestrova " +
                                    "/usr/share/sounds/freedesktop/stereo/complete.oga"},
              {"TARSK_VIRTUAL_CLOCK_MS=16", "TARSK_AUDIO_OUTPUT=null"});
    ASSERT_TRUE(sceneShown(rig, 120000)) << rig.program().errorSoFar();
    ProcessResult result = rig.stop(60000);
    EXPECT_EQ(result.status, 0) << result.err;
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace tarsk::test
