// The file browser, the requesters and a music row's tooltip, used through the X server as
// a person uses them: the desk of browser_desk.tb (1280 x 900, virtual clock) is started
// once on a small folder and the cases run in order on it, each going on from where the
// one before left the browser.
#include <gtest/gtest.h>
#include <mntent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "tests/player/player_rig.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

// A host path as the program writes it: "C:" and "\" separators.
std::string programPath(const std::string& path) {
    std::string text = "C:" + path;
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

void writeFile(const fs::path& path, size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// The drive letter the first CD drive takes: after C: and the removable mounts.
char firstCdLetter() {
    std::set<std::string> mounts;
    if (FILE* table = setmntent("/proc/self/mounts", "r")) {
        while (mntent* entry = getmntent(table)) {
            std::string folder = entry->mnt_dir;
            if (folder.rfind("/media/", 0) == 0 || folder.rfind("/run/media/", 0) == 0) mounts.insert(folder);
        }
        endmntent(table);
    }
    return char('D' + mounts.size());
}

class BrowserDesk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rig_ = std::make_unique<PlayerRig>(RigOptions{1280, 900, 24});
        if (!rig_->ready()) return;
        // Listed in byte order: ".hidden", "a.mp3", "adir", "b.txt", "c.png", "pipe", "zdir".
        fs::path fixture = rig_->home() + "fixture";
        writeFile(fixture / "a.mp3", 1);
        writeFile(fixture / "b.txt", 1536);
        writeFile(fixture / "c.png", 10);
        writeFile(fixture / ".hidden", 3);
        writeFile(fixture / "adir" / "inner.txt", 2);
        fs::create_directories(fixture / "zdir");
        mkfifo((fixture / "pipe").c_str(), 0600);
        fs::create_directories(rig_->home() + "Desktop/VIDEO_TS");
        // One audio CD: a one-second track of silence.
        std::string cue = rig_->home() + "disc.cue";
        writeFile(rig_->home() + "disc.bin", 2352 * 75);
        std::ofstream(cue) << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        folder_ = programPath(fixture.string()) + "\\";
        rig_->start({binaryFolder() + "tarsk", "run", "--debug", TARSK_BROWSER_PROGRAMS "/browser_desk.tb", folder_, binaryFolder()},
                    {"TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH, "TARSK_VIRTUAL_CLOCK_MS=16",
                     "TARSK_CD_IMAGES=" + cue});
        // Compiling the desk takes minutes on a busy machine.
        started_ = bool(waitFor("the desk to be ready", [] {
            std::string output = rig_->program().outputSoFar();
            return output.find("ready\n") != std::string::npos || rig_->program().ended();
        }, 300000)) && !rig_->program().ended();
        if (!started_) return;
        std::istringstream layout(nextLine("layout "));
        int browserX, browserY, listX, listY;
        layout >> browserX >> browserY >> listX >> listY >> lineHeight_;
        rowX_ = browserX + listX + 100;
        rowTop_ = browserY + listY;
        rig_->focus("Browser desk");
    }
    static void TearDownTestSuite() {
        if (rig_ && rig_->ready() && !rig_->program().ended()) rig_->stop();
        rig_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(rig_->ready());
        ASSERT_TRUE(started_) << rig_->program().outputSoFar() << rig_->program().errorSoFar();
        ASSERT_FALSE(rig_->program().ended()) << rig_->program().errorSoFar();
    }

    // The first line starting with `start` logged after what was read so far; "" when none
    // came. Lines before it are passed over.
    static std::string nextLine(const std::string& start) { return nextOutputLine(rig_->program(), read_, start, 30000); }

    // Moves the pointer and waits until the desk reports `hover` under it, so that a press
    // that follows goes there: the last "hover" line logged names what is under it now.
    static void pointAt(int x, int y, const std::string& hover) {
        runProcess({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
        EXPECT_TRUE(waitFor("the pointer over " + hover, [&] {
            std::string output = rig_->program().outputSoFar();
            size_t last = output.rfind("\nhover ");
            if (last == std::string::npos) return false;
            size_t end = output.find('\n', last + 1);
            return end != std::string::npos && output.substr(last + 7, end - last - 7) == hover;
        }, 60000));
    }

    static void clickAt(int x, int y, const std::string& hover) {
        pointAt(x, y, hover);
        runProcess({"/usr/bin/xdotool", "click", "1"});
    }

    // Clicks row `row` (from 1) of the browser's list.
    static void clickRow(int row) {
        clickAt(rowX_, rowTop_ + (row - 1) * lineHeight_ + lineHeight_ / 2, "browser row " + std::to_string(row));
    }

    static std::unique_ptr<PlayerRig> rig_;
    static bool started_;
    static size_t read_;
    static std::string folder_;
    static int rowX_, rowTop_, lineHeight_;
};

std::unique_ptr<PlayerRig> BrowserDesk::rig_;
bool BrowserDesk::started_ = false;
size_t BrowserDesk::read_ = 0;
std::string BrowserDesk::folder_;
int BrowserDesk::rowX_ = 0, BrowserDesk::rowTop_ = 0, BrowserDesk::lineHeight_ = 16;

TEST_F(BrowserDesk, FolderListsParentThenFoldersThenFilesWithoutHiddenOrSystemEntries) {
    EXPECT_EQ(nextLine("shown "), folder_ + ": 6 <Parent>|adir <DIR>|zdir <DIR>|a.mp3|b.txt|c.png");
    keepScreenshot(rig_->screenshot(), "browser_folder");
}

TEST_F(BrowserDesk, FolderRowListsTheFolderAndParentComesBack) {
    clickRow(2);
    EXPECT_EQ(nextLine("shown "), folder_ + "adir\\: 2 <Parent>|inner.txt");
    clickRow(1);
    EXPECT_EQ(nextLine("shown "), folder_ + ": 6 <Parent>|adir <DIR>|zdir <DIR>|a.mp3|b.txt|c.png");
}

TEST_F(BrowserDesk, FileRowOpensTheFile) {
    clickRow(4);
    EXPECT_EQ(nextLine("open "), "1 " + folder_ + "a.mp3 0");
}

TEST_F(BrowserDesk, ParentClimbsToTheRootAndFromTheRootToTheDriveList) {
    // The fixture lies at C:\tmp\<home>\fixture\: three steps up is the root.
    std::string home = programPath(fs::path(rig_->home()).parent_path().string()) + "\\";
    clickRow(1);
    EXPECT_TRUE(nextLine("shown ").starts_with(home + ": ")) << home;
    clickRow(1);
    EXPECT_TRUE(nextLine("shown ").starts_with("C:\\tmp\\: "));
    clickRow(1);
    std::string root = nextLine("shown ");
    EXPECT_TRUE(root.starts_with("C:\\: ")) << root;
    EXPECT_NE(root.find(" <Parent>|"), std::string::npos) << root;
    EXPECT_NE(root.find("bin <DIR>"), std::string::npos) << root;
    clickRow(1);
    std::string cd(1, firstCdLetter());
    EXPECT_EQ(nextLine("shown "), "Drives: 6 C:\\|" + cd + ":\\|" + home + "Desktop\\|" + home + "Documents\\|" + home +
                                      "Pictures\\|" + home + "Music\\");
    keepScreenshot(rig_->screenshot(), "browser_drives");
}

TEST_F(BrowserDesk, AudioCdAndDvdFolderOpenFromTheDriveList) {
    std::string home = programPath(fs::path(rig_->home()).parent_path().string()) + "\\";
    std::string cd(1, firstCdLetter());
    clickRow(2);
    EXPECT_EQ(nextLine("open "), "3 " + cd + ":\\ 1");
    clickRow(3);
    EXPECT_EQ(nextLine("open "), "2 " + home + "Desktop\\ 0");
    EXPECT_EQ(nextLine("shown "), home + "Desktop\\: 2 <Parent>|VIDEO_TS <DIR>");
}

TEST_F(BrowserDesk, RequestersAnswerAndClose) {
    // Centred on the 1280 x 900 screen: the window's corner at (340, 250); buttons at y 250.
    constexpr int kLeft = 340, kTop = 250, kButtonY = kTop + 250 + 8;
    rig_->tap("1");
    EXPECT_EQ(nextLine("requester "), "requester");
    clickAt(kLeft + 290 + 10, kButtonY, "requester ok");
    EXPECT_EQ(nextLine("answer "), "0 closed");
    rig_->tap("2");
    EXPECT_EQ(nextLine("requester "), "requester2");
    clickAt(kLeft + 435 + 10, kButtonY, "requester yes");
    EXPECT_EQ(nextLine("answer "), "2 closed");
    rig_->tap("2");
    EXPECT_EQ(nextLine("requester "), "requester2");
    clickAt(kLeft + 130 + 10, kButtonY, "requester no");
    EXPECT_EQ(nextLine("answer "), "1 closed");
}

TEST_F(BrowserDesk, MusicRowTooltipShowsTheTagsAndPicture) {
    // The music list's first row: window at (600, 100), list at (10, 10).
    pointAt(700, 110 + lineHeight_ / 2, "music row 1");
    EXPECT_EQ(nextLine("tooltip "),
              "Filename:song.mp3|Folder:C:\\music\\|Class:Music|Filesize=3.0MB|Songname:Far Away|"
              "Artist name:The Testers|Album name:Fixtures|Track number:7|Song style:Synthpop| picture 64 48");
    keepScreenshot(rig_->screenshot(), "browser_tooltip");
}

}  // namespace
}  // namespace tarsk::test
