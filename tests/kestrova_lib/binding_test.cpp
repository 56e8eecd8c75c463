// The program's declaration files against the libraries the build places beside it:
// every declared function binds, except exactly the known list of functions that later
// parts of the program bring (later_functions.txt, "library export" per line). A Basic
// program compiled against the same files calls a harmless function of each library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "runtime/host/libraries/library_lookup.h"
#include "tests/support/process.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

// One function declaration from a .decls file: the library named by the `.lib` line above it, the
// name the Basic program calls, the symbol looked up with dlsym, the raw text between the
// parentheses, and the result sigil.
struct Declared {
    std::string library, name, exportName, parameters;
    char result;  // '%', '#', '$' or 0
};

// Each `.lib "name"` line sets the library for the function lines after it, so a function read
// before any `.lib` line gets an empty library. For example, `Foo%(a%, b$) : "foo_impl"` gives
// name Foo, result '%', parameters `a%, b$` and export foo_impl. Without the quoted part, the
// export is Foo.
std::vector<Declared> declarations() {
    std::vector<Declared> out;
    // Capture groups: 1 is the name, 2 is the optional result sigil, 3 is the parameter text (no
    // ')' inside), and 4 is the optional quoted export name after a colon. The match is anchored
    // to the whole line, so any other text after the closing parenthesis makes the line fail to
    // match.
    std::regex function(R"re(^\s*([A-Za-z_][A-Za-z0-9_]*)([%#$]?)\s*\(([^)]*)\)\s*(?::\s*"([^"]+)")?\s*$)re");
    for (const auto& entry : fs::directory_iterator(TARSK_APP_FOLDER)) {
        if (entry.path().extension() != ".decls") continue;
        std::ifstream file(entry.path());
        std::string library;
        for (std::string line; std::getline(file, line);) {
            // Drops a ';' comment. When there is no ';', find gives npos and substr keeps the
            // whole line.
            line = line.substr(0, line.find(';'));
            std::smatch m;
            // rfind at position 0 is a prefix test. The library name is the text between the first
            // two double quotes.
            if (line.rfind(".lib", 0) == 0) {
                library = line.substr(line.find('"') + 1);
                library.resize(library.find('"'));
            } else if (std::regex_match(line, m, function)) {
                out.push_back({library, m[1], m[4].matched ? std::string(m[4]) : std::string(m[1]), m[3],
                               m[2].length() ? m[2].str()[0] : char(0)});
            }
        }
    }
    return out;
}

// Blank lines and lines starting with '#' are skipped. Each other line must equal an unbound key
// byte for byte, as "library export" with one space between.
std::set<std::string> laterFunctions() {
    std::ifstream file(std::string(TARSK_TEST_FOLDER) + "/later_functions.txt");
    std::set<std::string> out;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#') out.insert(line);
    return out;
}

TEST(Binding, EveryDeclaredFunctionBindsButTheKnownLaterOnes) {
    std::vector<Declared> declared = declarations();
    // An empty folder or a regex that matched nothing would leave both loops below empty and let
    // the test pass without checking anything.
    ASSERT_GT(declared.size(), 100u);
    std::set<std::string> unbound;
    std::map<std::string, void*> libraries;
    for (const Declared& d : declared) {
        // count() is checked rather than the stored pointer, because a library that fails to open
        // is stored as null and must not be opened again for each of its functions.
        if (!libraries.count(d.library)) libraries[d.library] = openLibrary(d.library);
        void* library = libraries[d.library];
        // When the library itself did not open, every function declared for it counts as unbound.
        if (!library || !dlsym(library, d.exportName.c_str())) unbound.insert(d.library + " " + d.exportName);
    }
    std::set<std::string> later = laterFunctions();
    // The check runs both ways: an unexpected unbound function fails, and so does a listed one
    // that now binds.
    for (const std::string& f : unbound)
        EXPECT_TRUE(later.count(f)) << "User lib function not found: " << f;
    for (const std::string& f : later)
        EXPECT_TRUE(unbound.count(f)) << f << " binds now: take it off later_functions.txt";
}

// A call of the function with neutral arguments, as a statement.
std::string neutralCall(const Declared& d) {
    // Each comma-separated parameter becomes one neutral literal. For example, `a%, b$, c#` gives
    // `0, "", 0.0`. A parameter with no sigil, or with '*', gets 0. Empty parameter text gives no
    // arguments and so the call `Name()`.
    std::string arguments;
    std::istringstream parameters(d.parameters);
    for (std::string p; std::getline(parameters, p, ',');) {
        char sigil = p.find_first_of("%#$*") == std::string::npos ? '%' : p[p.find_first_of("%#$*")];
        arguments += std::string(arguments.empty() ? "" : ", ") + (sigil == '$' ? "\"\"" : sigil == '#' ? "0.0" : "0");
    }
    std::string call = d.name + "(" + arguments + ")";
    // A function with a result is assigned to a variable of the matching type. One without a
    // result is written as a command, with its arguments after a space.
    if (d.result == '$') return "  s$ = " + call;
    if (d.result == '#') return "  f# = " + call;
    if (d.result == '%') return "  i = " + call;
    return "  " + d.name + (arguments.empty() ? "" : " " + arguments);
}

// A folder holding the program's declaration files, for a test program beside them.
class ProgramFolder {
public:
    // The folder name includes the process id, so test processes running at the same time do not
    // share a folder.
    ProgramFolder() : path(fs::temp_directory_path() / ("kv_binding_" + std::to_string(getpid()))) {
        fs::create_directories(path);
        for (const auto& entry : fs::directory_iterator(TARSK_APP_FOLDER))
            if (entry.path().extension() == ".decls") fs::copy_file(entry.path(), path / entry.path().filename());
    }
    ~ProgramFolder() { fs::remove_all(path); }
    ProcessResult run(const std::string& program, std::vector<std::string> environment = {}) {
        // The cache sits inside the folder, so it starts empty on each run and is removed with the
        // folder. The vector is taken by value, so these additions never reach the caller's copy.
        environment.push_back("TARSK_CACHE=" + (path / "cache").string());
        environment.push_back("DISPLAY=");
        return runProcess({binaryFolder() + "tarsk", "run", "--debug", (path / program).string()}, environment);
    }
    const fs::path path;
};

TEST(Binding, ProgramBindsEveryDeclarationAndCallsEachLibrary) {
    ProgramFolder folder;
    std::ofstream program(folder.path / "binding.tb");
    program << "; Binds every declared function; calls only harmless ones.\n"
               "If CommandLine() = \"never\"\n";
    // Every call sits inside an If whose condition the run never meets, because no command line is
    // passed. Each declared function must therefore bind when the program is compiled, but none of
    // them is executed.
    for (const Declared& d : declarations()) program << neutralCall(d) << "\n";
    program << "EndIf\n"
               "DebugLog \"helper \" + Lowercase(\"KESTROVA\") + \" \" + RandMax(0)\n"
               "DebugLog \"audio \" + Hex(BASS_GetVersion()) + \" \" + Hex(BASS_FX_GetVersion())\n"
               "DebugLog \"pictures \" + (Len(FreeImage_GetVersion()) > 0)\n"
               "DebugLog \"user32 \" + ReleaseDC(0, GetDC(0))\n"
               "DebugLog \"gdi32 \" + GetDeviceCaps(GetDC(0), 12)\n"
               "DebugLog \"shell32 \" + SHGetPathFromIDList(0, 0)\n"
               "DebugLog \"wininet \" + InternetCloseHandle(1)\n"
               "DebugLog \"webcam \" + initCOM()\n";
    // Closing flushes the file before the child process reads it.
    program.close();
    ProcessResult result = folder.run("binding.tb");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // Each library is reached through exactly one call in the DebugLog lines above.
    EXPECT_EQ(result.out,
              "helper kestrova 0\n"
              "audio 02040900 02040C01\n"
              "pictures 1\n"
              "user32 1\n"
              "gdi32 0\n"
              "shell32 0\n"
              "wininet 1\n"
              "webcam 1\n");
}

// The texture functions reach the runtime's pixel commands exported by the executable.
TEST(Binding, TextureFunctionsDrawIntoRuntimeTextures) {
    // Bank cells hold one 2 x 2 picture, four bytes per pixel, row by row.
    ProgramFolder folder;
    std::ofstream(folder.path / "pixels.tb") << R"(
Graphics3D 64, 64, 32, 2
buffer = TextureBuffer(CreateTexture(8, 8, 3))  ; colour and alpha
bank = CreateBank(16)
PokeInt bank, 0, $FF102030
PokeInt bank, 4, $FF405060
PokeInt bank, 8, $FFFFFFFF
PokeInt bank, 12, $FF000000
LockBuffer buffer
DebugLog Grabbed_To_Texture(bank, buffer, 2, 2) + " " + alphatexbuff(buffer, 2, 2)
DebugLog Hex(ReadPixelFast(0, 0, buffer)) + " " + Hex(ReadPixelFast(1, 0, buffer))
DebugLog Hex(ReadPixelFast(0, 1, buffer)) + " " + Hex(ReadPixelFast(1, 1, buffer))
UnlockBuffer buffer
DebugLog Grabbed_To_Texture(bank, buffer, 3, 2)
)";
    // The last Grabbed_To_Texture runs after UnlockBuffer and asks for 3 x 2 pixels, which is 24
    // bytes from a 16-byte bank, and it is expected to return 0.
    ProcessResult result = folder.run("pixels.tb");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "1 1\n20102030 50405060\nFFFFFFFF 00000000\n0\n");
}

// A webcam frame of the test pattern device reaches a texture as the player takes it:
// parameter bank, pixel bank, capture, then CopyWebcam into the locked texture.
TEST(Binding, WebcamFramesReachATexture) {
    // The empty no_devices folder leaves the test pattern as the only capture device. That is why
    // the count is 1 and initCapture(1) gives 0.
    ProgramFolder folder;
    fs::create_directories(folder.path / "no_devices");
    std::ofstream(folder.path / "webcam.tb") << R"(
Graphics3D 64, 64, 32, 2
texture = CreateTexture(160, 120, 265)
pixels = CreateBank(160 * 120 * 4)
params = CreateBank(12)
PokeInt params, 0, PeekMemInt(pixels + 4)
PokeInt params, 4, 160
PokeInt params, 8, 120
DebugLog initCOM() + " " + countCaptureDevices() + " " + getCaptureDeviceName(0)
DebugLog initCapture(0, params) + " " + initCapture(1, params)
doCapture(0)
started = MilliSecs()
While isCaptureDone(0) = 0 And MilliSecs() - started < 20000
  Delay 1
Wend
buffer = TextureBuffer(texture)
LockBuffer buffer
DebugLog CopyWebcam(pixels, buffer, 160, 120)
line$ = ""
For bar = 0 To 7
  line$ = line$ + Hex(ReadPixelFast(bar * 20 + 10, 40, buffer)) + " "
Next
DebugLog line$
DebugLog Hex(ReadPixelFast(5, 110, buffer)) + " " + Hex(ReadPixelFast(15, 110, buffer))
DebugLog CopyWebcam(pixels, buffer, 161, 120) + " " + CopyWebcam(0, buffer, 160, 120)
UnlockBuffer buffer
DebugLog deinitCapture(0) + " " + deinitCapture(0)
)";
    // The program waits at most 20 s for the capture, then checks eight bar colours along one row,
    // two pixels near the bottom, two refused copies (161 wide, null bank) and a second
    // deinitCapture that returns 0.
    ProcessResult result = folder.run("webcam.tb", {"TARSK_WEBCAM_TEST_PATTERN=1",
                                                    "TARSK_VIDEO_DEVICE_FOLDER=" + (folder.path / "no_devices").string()});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "1 1 Test pattern\n"
              "1 0\n"
              "1\n"
              "FFFFFFFF FFFFFF00 FF00FFFF FF00FF00 FFFF00FF FFFF0000 FF0000FF FF000000 \n"
              "FFFFFFFF FF000000\n"
              "0 0\n"
              "1 0\n");
}

}  // namespace
}  // namespace tarsk::test
