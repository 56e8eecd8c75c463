/*
 * Runs a private Xvfb server and a fresh home folder for one test, paints the root window with a
 * known band pattern, starts the program with an environment that points it at both, drives it
 * through xdotool, and closes it the way a window manager would. The constructor makes the home
 * folder, saves DISPLAY and then calls startServer and paintRoot; ready() is true only if both
 * succeed. start() adds the caller's variables after the rig's own. stop() repeats close requests
 * until the program ends or time runs out, and the destructor ends the program, the connection and
 * the server, and restores DISPLAY. The free helpers compare screenshots with the root pattern or
 * the background ramp, wait for output lines and keep screenshots as PPM pictures.
 */
#include "tests/player/player_rig.h"

#include "tests/support/waiting.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tarsk::test {
namespace {

// Band colours indexed by rootPatternAt; the lower half uses the same list moved on by three, so
// at x 0 the top is 0x000000 and the bottom is 0xFFFF00.
constexpr uint32_t kBands[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// Below 99, where xvfb-run -a starts looking, so the two never race for a number.
constexpr int kFirstDisplay = 40, kLastDisplay = 98;

// connection_ is held as void*; every Xlib call converts it back here.
Display* connectionOf(void* connection) { return static_cast<Display*>(connection); }

// The program's windows come and go while the rig looks at them: a window destroyed
// between listing and reading its property is skipped, not a fatal X error.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The pixel value of an 0xRRGGBB colour in a TrueColor visual.
unsigned long pixelOf(const Visual* visual, uint32_t rgb) {
    // Keeps the top `bits` bits of the 8-bit value and moves them to the mask's lowest set bit: a
    // red mask of 0xF800 has shift 11 and bits 5, so 0xFF becomes 31 << 11 = 0xF800.
    auto channel = [](unsigned long mask, uint32_t value) {
        if (!mask) return 0ul;
        int shift = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
        return (static_cast<unsigned long>(value) >> (8 - bits) << shift) & mask;
    };
    return channel(visual->red_mask, rgb >> 16 & 0xFF) | channel(visual->green_mask, rgb >> 8 & 0xFF) |
           channel(visual->blue_mask, rgb & 0xFF);
}

}  // namespace

// Eight vertical bands over two halves: at width 1280, x 200 in the top half is band 1 (0xFF0000),
// and in the bottom half it is 1 + 3 = band 4 (0x0000FF).
uint32_t rootPatternAt(int x, int y, int width, int height) {
    int band = x * 8 / width + (y * 2 / height) * 3;
    return kBands[band % 8];
}

PlayerRig::PlayerRig(const RigOptions& options) : options_(options) {
    char folder[] = "/tmp/kestrova-home-XXXXXX";
    // If mkdtemp fails, home_ stays empty, so ready_ stays false and the destructor removes
    // nothing.
    if (!mkdtemp(folder)) return;
    home_ = std::string(folder) + "/";
    for (const char* sub : {".local/share", ".config", ".cache", "runtime", "Desktop", "Documents", "Pictures", "Music", "Videos"})
        std::filesystem::create_directories(home_ + sub);
    // The runtime folder is limited to its owner because it is given as XDG_RUNTIME_DIR.
    std::filesystem::permissions(home_ + "runtime", std::filesystem::perms::owner_all);
    // The test's own DISPLAY is saved because startServer overwrites it and the destructor puts it
    // back.
    if (const char* current = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        savedDisplay_ = current;
    }
    // paintRoot uses the connection that only a successful startServer opens, so the && order
    // matters.
    ready_ = startServer() && paintRoot();
}

PlayerRig::~PlayerRig() {
    // The program is ended before its X server goes away.
    if (program_) program_->finish(0);
    if (connection_) XCloseDisplay(connectionOf(connection_));
    if (server_) {
        kill(server_->pid(), SIGTERM);
        server_->finish(5000);
    }
    if (hadDisplay_)
        setenv("DISPLAY", savedDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (!home_.empty()) std::filesystem::remove_all(home_);
}

namespace {
// Whether the X server lock file names the process: a connection to the display could
// otherwise reach another test's server that took the same number first.
bool ownsLock(const std::string& lock, pid_t pid) {
    std::ifstream in(lock);
    long owner = 0;
    return in >> owner && owner == long(pid);
}
}  // namespace

bool PlayerRig::startServer() {
    std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x" + std::to_string(options_.depth);
    // The start number depends on the pid, so test processes running side by side try different
    // numbers first (40 to 59).
    for (int number = kFirstDisplay + getpid() % 20; number <= kLastDisplay; ++number) {
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // Numbers that already have a lock file or a socket are in use.
        if (exists(lock) || exists(socket)) continue;
        display_ = ":" + std::to_string(number);
        server_ = std::make_unique<RunningProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", display_, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
        // Up to 500 tries of 10 ms, about five seconds, for this server to accept connections.
        for (int tries = 0; tries < 500; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (Display* connection = XOpenDisplay(display_.c_str())) {
                if (!ownsLock(lock, server_->pid())) {  // another server won the number
                    XCloseDisplay(connection);
                    break;
                }
                connection_ = connection;
                setenv("DISPLAY", display_.c_str(), 1);
                return true;
            }
            // Signal 0 only checks that the process still exists; if Xvfb has exited, the next
            // number is tried.
            if (kill(server_->pid(), 0) != 0) break;  // lost the race for this number
        }
        // This server failed or lost its number, so it is ended before the next number is tried.
        server_->finish(0);
        server_.reset();
    }
    return false;
}

bool PlayerRig::paintRoot() {
    Display* connection = connectionOf(connection_);
    int screen = DefaultScreen(connection);
    Window root = RootWindow(connection, screen);
    Visual* visual = DefaultVisual(connection, screen);
    int width = options_.width, height = options_.height;
    Pixmap picture = XCreatePixmap(connection, root, unsigned(width), unsigned(height), unsigned(DefaultDepth(connection, screen)));
    GC gc = XCreateGC(connection, picture, 0, nullptr);
    // Sixteen rectangles, two halves by eight bands, cover the screen exactly because each edge is
    // rounded up, just as integer division in rootPatternAt rounds down. With width 100, band 1
    // starts at (100 + 7) / 8 = 13, the first x where x * 8 / 100 is 1.
    for (int half = 0; half < 2; ++half)
        for (int band = 0; band < 8; ++band) {
            // Bands start where rootPatternAt changes: the first x with x * 8 / width == band.
            int left = (band * width + 7) / 8, right = ((band + 1) * width + 7) / 8;
            int top = (half * height + 1) / 2, bottom = ((half + 1) * height + 1) / 2;
            XSetForeground(connection, gc, pixelOf(visual, rootPatternAt(left, top, width, height)));
            XFillRectangle(connection, picture, gc, left, top, unsigned(right - left), unsigned(bottom - top));
        }
    XFreeGC(connection, gc);
    // As the root's background, the bands show wherever no window covers them, which is what
    // differencesFromRoot compares against.
    XSetWindowBackgroundPixmap(connection, root, picture);
    XClearWindow(connection, root);
    XFreePixmap(connection, picture);
    // The painting is finished on the server before the rig reports that it is ready.
    XSync(connection, False);
    return true;
}

// Every XDG folder lies in the temporary home, and the empty WAYLAND_DISPLAY and
// SDL_VIDEODRIVER=x11 send SDL to the rig's Xvfb display.
std::vector<std::string> PlayerRig::environment() const {
    return {
        "DISPLAY=" + display_,          "HOME=" + home_,
        "XDG_DATA_HOME=" + dataHome(),  "XDG_CONFIG_HOME=" + home_ + ".config/",
        "XDG_CACHE_HOME=" + home_ + ".cache/", "XDG_RUNTIME_DIR=" + home_ + "runtime",
        "WAYLAND_DISPLAY=",             "SDL_VIDEODRIVER=x11",
    };
}

void PlayerRig::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<std::string> variables = this->environment();
    variables.insert(variables.end(), environment.begin(), environment.end());
    program_ = std::make_unique<RunningProcess>(argv, variables);
}

// The name is matched as an anchored xdotool pattern, so only a visible window with exactly this
// title counts.
bool PlayerRig::windowShown(const std::string& name) const {
    return runProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}).status == 0;
}

// A pixel counts once, when any of its three channels differs from the band colour by more than
// tolerance.
int PlayerRig::differencesFromRoot(const Screenshot& shot, int left, int top, int right, int bottom, int tolerance) const {
    int differences = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            uint32_t seen = shot.at(x, y), wanted = rootPatternAt(x, y, options_.width, options_.height);
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int(seen >> shift & 0xFF) - int(wanted >> shift & 0xFF)) > tolerance) {
                    ++differences;
                    break;
                }
        }
    return differences;
}

int backgroundBlueAt(int y, int height) {
    const double layers = (1 - 0.333) * (1 - 0.333);
    return int(std::lround(double(y * 255 / (height - 1)) * layers));
}

// Only the blue byte of each pixel is compared with the ramp.
int differencesFromBackground(const Screenshot& shot, int left, int top, int right, int bottom, int height,
                              int tolerance) {
    int differences = 0;
    for (int y = top; y < bottom; ++y) {
        int wanted = backgroundBlueAt(y, height);
        for (int x = left; x < right; ++x)
            if (std::abs(int(shot.at(x, y) & 0xFF) - wanted) > tolerance) ++differences;
    }
    return differences;
}

// Writes the setting into the Kestrova folder under dataHome, with a CR LF line ending.
void hideClouds(const std::string& dataHome) {
    std::filesystem::create_directories(dataHome + "Kestrova");
    std::ofstream(dataHome + "Kestrova/kestrova.cfg") << "Hide clouds=True\r\n";
}

// The key stays down for holdMillis between the keydown and the keyup.
void PlayerRig::key(const std::string& name, int holdMillis) const {
    runProcess({"/usr/bin/xdotool", "keydown", name});
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMillis));
    runProcess({"/usr/bin/xdotool", "keyup", name});
}

void PlayerRig::tap(const std::string& name) const { runProcess({"/usr/bin/xdotool", "key", name}); }

// With --sync, xdotool waits until the window has the focus.
void PlayerRig::focus(const std::string& name) const {
    runProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + name + "$", "windowfocus", "--sync"});
}

void PlayerRig::click(int x, int y, int button) const {
    runProcess({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

// Sends WM_DELETE_WINDOW to each top-level window whose _NET_WM_PID is pid, as a window manager's
// close does. If no window ever set _NET_WM_PID, the atom does not exist and nothing is sent. The
// quiet error handler stays in place until after XSync, so errors caused by these requests arrive
// while it is installed.
void PlayerRig::closeWindowsOf(int pid) {
    Display* connection = connectionOf(connection_);
    Atom pidAtom = XInternAtom(connection, "_NET_WM_PID", True);
    Atom protocols = XInternAtom(connection, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(connection, "WM_DELETE_WINDOW", False);
    if (pidAtom == None) return;
    XErrorHandler previous = XSetErrorHandler(ignoreXError);
    Window root = DefaultRootWindow(connection), parent, *children = nullptr;
    unsigned count = 0;
    // If the tree cannot be read, no window is visited.
    if (!XQueryTree(connection, root, &root, &parent, &children, &count)) count = 0;
    for (unsigned i = 0; i < count; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        // One 32-bit item is read; Xlib returns format-32 data as an array of long, hence the
        // unsigned long read.
        if (XGetWindowProperty(connection, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &value) == Success &&
            value && items == 1 && *reinterpret_cast<unsigned long*>(value) == static_cast<unsigned long>(pid)) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(connection, children[i], False, NoEventMask, &event);
        }
        if (value) XFree(value);
    }
    if (children) XFree(children);
    XSync(connection, False);
    XSetErrorHandler(previous);
}

ProcessResult PlayerRig::stop(int timeoutMillis) {
    // Returns an empty result when start was never called or the program was already stopped.
    if (!program_) return {};
    // Asked again every half second: a window (a message box) may map after the first request.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMillis(timeoutMillis));
    while (std::chrono::steady_clock::now() < deadline && !program_->ended()) {
        closeWindowsOf(program_->pid());
        // Waits up to half a second in 10 ms steps before the next close request.
        for (int i = 0; i < 50 && !program_->ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool ended = program_->ended();
    ProcessResult result = program_->finish(0);
    // The program is still ended by finish(0); the note in err tells a failed close request from a
    // crash.
    if (!ended) result.err += "\n[test: killed, the program had not ended " + std::to_string(scaledMillis(timeoutMillis)) + " ms after the close request]\n";
    program_.reset();
    return result;
}

// Scans only complete lines from offset read onward: a trailing partial line ends the scan until
// more output comes. On a match, read moves past that line and the text after start is returned.
// On timeout, read is unchanged and the result is empty.
std::string nextOutputLine(RunningProcess& program, size_t& read, const std::string& start, int timeoutMillis) {
    std::string found;
    bool seen = bool(waitFor("a line \"" + start + "...\" after " + std::to_string(read) + " bytes", [&] {
        std::string output = program.outputSoFar();
        for (size_t at = read; at < output.size();) {
            size_t end = output.find('\n', at);
            if (end == std::string::npos) return false;
            std::string line = output.substr(at, end - at);
            at = end + 1;
            if (line.starts_with(start)) {
                found = line.substr(start.size());
                read = at;
                return true;
            }
        }
        return false;
    }, timeoutMillis));
    return seen ? found : "";
}

void keepScreenshot(const Screenshot& shot, const std::string& name) {
    const char* folder = std::getenv("TARSK_SCREENSHOT_DIR");
    if (!folder || shot.empty()) return;
    FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
    if (!file) return;
    // Binary PPM: a text header, then three bytes per pixel, red, green and blue, taken from each
    // 0xRRGGBB value.
    std::fprintf(file, "P6\n%d %d\n255\n", shot.width, shot.height);
    for (uint32_t rgb : shot.rgb) {
        unsigned char pixel[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
        std::fwrite(pixel, 1, 3, file);
    }
    std::fclose(file);
}

}  // namespace tarsk::test
