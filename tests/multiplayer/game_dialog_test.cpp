// The "Start Multiplayer Game" dialog of compiled programs, driven by an outside input
// tool on a real X server (the test runs under xvfb-run): creating a game (and the
// request for a name), joining one that discovery lists, a bad address, and cancelling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/multiplayer/dialog/game_dialog_layout.h"
#include "tests/support/free_port.h"
#include "tests/support/process.h"
#include "tests/support/screenshot.h"

namespace tarsk::test {
namespace {

using namespace tarsk::game_dialog;

constexpr int kDeadlineMillis = 60000;
constexpr uint32_t kTitleBarColour = 0x0A246A, kFaceColour = 0xD4D0C8;

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

std::string outputOf(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char block[256];
        while (size_t got = fread(block, 1, sizeof block, pipe)) text.append(block, got);
        pclose(pipe);
    }
    return text;
}

int xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()); }

// The id of the visible window with exactly that title, once there is one ("" after the deadline).
std::string awaitWindow(const std::string& title) {
    std::string found = outputOf("timeout " + std::to_string(kDeadlineMillis / 1000) +
                                 " xdotool search --sync --onlyvisible --name '^" + title + "$'");
    return found.substr(0, found.find('\n'));
}

bool awaitError(RunningProcess& process, const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMillis);
    while (process.errorSoFar().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program of the test (modules/game_dialog_peer.c) on the session port of the test.
class Peer {
public:
    Peer(const std::string& arguments, uint16_t port)
        : process({binaryFolder() + "tarsk", "run", "--debug", std::string(TARSK_TEST_IMAGES) + "/game_dialog_peer.tbm",
                   arguments},
                  {"TARSK_MULTIPLAY_PORT=" + std::to_string(port)}) {}
    RunningProcess process;
};

// A program showing the dialog, and the clicks and keys it gets.
class DialogPeer : public Peer {
public:
    // Clicks count once the dialog is drawn: the window's first events may come before it
    // can take them.
    explicit DialogPeer(uint16_t port) : Peer("dialog", port) {
        window = awaitWindow("Start Multiplayer Game");
        if (window.empty()) return;
        int left = 0, top = 0;
        origin(left, top);
        const ControlRect& cancel = kCancelButton;
        auto drawn = [&](const Screenshot& shot) {
            return shot.count(left + cancel.x, top + cancel.y, left + cancel.x + cancel.width,
                              top + cancel.y + cancel.height, kFaceColour) > cancel.width * cancel.height / 2;
        };
        EXPECT_TRUE(drawn(awaitScreenshot(drawn, pause)));
    }
    void focus() { EXPECT_EQ(xdotool("windowfocus --sync " + window), 0); }
    void click(int32_t x, int32_t y, int count = 1) {
        EXPECT_EQ(xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                          " click --repeat " + std::to_string(count) + " --delay 60 1"),
                  0);
    }
    void click(const ControlRect& r) { click(r.x + r.width / 2, r.y + r.height / 2); }
    // The network connection, and the address prompt answered with `address` and Return.
    void chooseNetwork(const std::string& address) {
        click(kConnectionList);
        click(kConnectionList.x + 20, kConnectionList.y + kConnectionList.height + 1 + kFontHeight * 3 / 2);
        focus();
        if (!address.empty()) {
            EXPECT_EQ(xdotool("type --delay 20 '" + address + "'"), 0);
        }
        EXPECT_EQ(xdotool("key Return"), 0);
    }
    // The message shown over the dialog: its text went to standard error and its title
    // bar is drawn in the middle of the dialog; Return answers it.
    void answerMessage(const std::string& caption, const std::string& text) {
        EXPECT_TRUE(awaitError(process, caption + ": " + text + "\n")) << process.errorSoFar();
        int left = 0, top = 0;
        origin(left, top);
        auto shown = [&](const Screenshot& shot) {
            return shot.count(left, top + kClient.height / 3, left + kClient.width, top + kClient.height * 2 / 3,
                              kTitleBarColour) > 100;
        };
        EXPECT_TRUE(shown(awaitScreenshot(shown, pause)));
        EXPECT_EQ(xdotool("key Return"), 0);
    }
    // Where the dialog's client area lies on the screen.
    void origin(int& left, int& top) {
        std::string geometry = outputOf("xdotool getwindowgeometry --shell " + window);
        left = std::atoi(geometry.c_str() + geometry.find("X=") + 2);
        top = std::atoi(geometry.c_str() + geometry.find("Y=") + 2);
    }
    std::string window;
};

TEST(GameDialog, CreatingAGameAsksForANameThenHostsIt) {
    uint16_t port = freePort();
    DialogPeer dialog(port);
    ASSERT_FALSE(dialog.window.empty());
    dialog.chooseNetwork("");
    dialog.click(kCreateButton);
    dialog.answerMessage("DirectPlay Request", "Please enter a name for the new game");
    EXPECT_EQ(xdotool("type --delay 20 'Tarn 2'"), 0);
    dialog.click(kCreateButton);
    ASSERT_TRUE(dialog.process.awaitOutputEnding("result=2\nplayer\n", kDeadlineMillis)) << dialog.process.errorSoFar();

    ProcessResult joiner = runProcess({binaryFolder() + "tarsk", "run", "--debug",
                                       std::string(TARSK_TEST_IMAGES) + "/game_dialog_peer.tbm", "join Tarn 2"},
                                      {"TARSK_MULTIPLAY_PORT=" + std::to_string(port)});
    EXPECT_EQ(joiner.out, "result=1\nplayer\narrived=dial\n") << joiner.err;
    ProcessResult hosted = dialog.process.finish(kDeadlineMillis);
    EXPECT_EQ(hosted.out, "result=2\nplayer\narrived=join\n") << hosted.err;
    EXPECT_EQ(hosted.status, 0);
}

TEST(GameDialog, JoiningAGameThatDiscoveryLists) {
    uint16_t port = freePort();
    Peer host("host Moor", port);
    ASSERT_TRUE(host.process.awaitOutputEnding("result=2\nplayer\n", kDeadlineMillis)) << host.process.errorSoFar();
    DialogPeer dialog(port);
    ASSERT_FALSE(dialog.window.empty());
    dialog.chooseNetwork("");

    // Listed: the first row holds black text (the empty list's entry is grey).
    int left = 0, top = 0;
    dialog.origin(left, top);
    ControlRect row{left + kGamesList.x + 2, top + kGamesList.y + 2, kGamesList.width - 4, kFontHeight};
    auto listed = [&](const Screenshot& shot) {
        return shot.count(row.x, row.y, row.x + row.width, row.y + row.height, 0x000000) > 0;
    };
    ASSERT_TRUE(listed(awaitScreenshot(listed, pause)));

    dialog.click(row.x - left + 20, row.y - top + kFontHeight / 2, 2);
    ProcessResult joined = dialog.process.finish(kDeadlineMillis);
    EXPECT_EQ(joined.out, "result=1\nplayer\narrived=host\n") << joined.err;
    ProcessResult hosted = host.process.finish(kDeadlineMillis);
    EXPECT_EQ(hosted.out, "result=2\nplayer\narrived=dial\n") << hosted.err;
}

TEST(GameDialog, ABadAddressIsRefusedAndCancelEndsWithoutAGame) {
    DialogPeer dialog(freePort());
    ASSERT_FALSE(dialog.window.empty());
    dialog.chooseNetwork("127.0.0.1:99999");
    dialog.answerMessage("DirPlay Error", "Unable to open TCP/IP network");
    dialog.click(kCancelButton);
    ProcessResult cancelled = dialog.process.finish(kDeadlineMillis);
    EXPECT_EQ(cancelled.out, "result=0\n") << cancelled.err;
    EXPECT_EQ(cancelled.status, 0);
}

}  // namespace
}  // namespace tarsk::test
