// The player's test rig: a private X server with a painted root window, a private home
// with its XDG folders, a program started in them, screenshots, xdotool input and a
// clean stop through the window manager's close request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/screenshot.h"

namespace tarsk::test {

// The root window's known picture: eight colour bands across, the lower half shifted by
// three bands, so that a region compare tells both position and colour.
uint32_t rootPatternAt(int x, int y, int width, int height);

// The blue of the player's background at screen row y: its gradient (black at the top to
// full blue at the bottom) under the two turning green and red layers, each at alpha 0.333.
int backgroundBlueAt(int y, int height);

// Pixels of [left, right) x [top, bottom) whose blue is more than `tolerance` away from the
// player's background (with its clouds hidden): windows, text, the logo and the pointer.
int differencesFromBackground(const Screenshot& shot, int left, int top, int right, int bottom, int height,
                              int tolerance = 4);

// Writes the player's settings file into the rig's home with its clouds hidden, so that
// the background's colours are known.
void hideClouds(const std::string& dataHome);

// The text after `start` of the first line beginning with it that the program printed from
// byte `read` on; `read` moves past that line. "" when none came within the scaled limit.
std::string nextOutputLine(RunningProcess& program, size_t& read, const std::string& start, int timeoutMillis);

struct RigOptions {
    int width = 1280, height = 800, depth = 24;
};

// With TARSK_SCREENSHOT_DIR set, keeps the screenshot there as NAME.ppm to look at.
void keepScreenshot(const Screenshot& shot, const std::string& name);

class PlayerRig {
public:
    // Starts the X server and paints its root; ready() is false when that failed.
    explicit PlayerRig(const RigOptions& options = {});
    ~PlayerRig();
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;

    bool ready() const { return ready_; }
    const std::string& display() const { return display_; }
    // The private home; XDG_DATA_HOME is home() + ".local/share/".
    const std::string& home() const { return home_; }
    std::string dataHome() const { return home_ + ".local/share/"; }

    // Starts a program on the rig's display with the private home and folders; `environment`
    // adds or overrides variables ("NAME=value"). One program at a time.
    void start(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
    RunningProcess& program() { return *program_; }
    // The variables start() sets, for a second program on the rig.
    std::vector<std::string> environment() const;
    // True when a mapped window has this name (xdotool search --onlyvisible --name).
    bool windowShown(const std::string& name) const;

    Screenshot screenshot() const { return takeScreenshot(); }
    // Compares a region with the root pattern; returns the pixels with a colour channel
    // more than `tolerance` away from it.
    int differencesFromRoot(const Screenshot& shot, int left, int top, int right, int bottom, int tolerance = 0) const;

    // xdotool input on the rig's display. A key is held for holdMillis, so that a program
    // sampling key states once per frame sees it even when its frames are slow.
    void key(const std::string& name, int holdMillis = 300) const;
    // A key pressed and released at once, as a person taps it (xdotool key).
    void tap(const std::string& name) const;
    void click(int x, int y, int button = 1) const;
    // Gives the keyboard to the mapped window of that name (there is no window manager).
    void focus(const std::string& name) const;

    // Asks the program's windows to close and waits for the end; a program that does not
    // end within timeoutMillis is killed (status 128 + 9).
    ProcessResult stop(int timeoutMillis = 10000);

private:
    bool startServer();
    bool paintRoot();
    void closeWindowsOf(int pid);

    RigOptions options_;
    bool ready_ = false;
    std::string display_, home_, savedDisplay_;
    bool hadDisplay_ = false;
    std::unique_ptr<RunningProcess> server_, program_;
    void* connection_ = nullptr;  // kept open: the root's pixmap lives as long as it
};

}  // namespace tarsk::test
