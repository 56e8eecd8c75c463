// The scan-code library and the lock-key states on an X server of their own (run under
// xvfb-run): characters follow the layout set with setxkbmap; Caps Lock's indicator
// follows the key.
#include <gtest/gtest.h>

#include "tests/support/process.h"

extern "C" int32_t AsciiToScancode(int32_t character);
extern "C" int32_t GetKeyState(int32_t key);

namespace tarsk::test {
namespace {

void setLayout(const std::string& layout) {
    ProcessResult result = runProcess({"/usr/bin/setxkbmap", layout});
    ASSERT_EQ(result.status, 0) << result.err;
}

TEST(KeyboardMap, CharactersFollowTheLayout) {
    struct Case {
        const char* layout;
        int character, scanCode;
    };
    // US: "z" and "y" where they are printed; German: swapped, "ß" beside "0". Only what a
    // key types alone: "A", and "@" over "2" on a US layout, need Shift, so no key types
    // them (the key of "2" is named "2"); nor does any key type a C1 control or a character
    // beyond Latin-1.
    const Case cases[] = {{"us", 'z', 44}, {"us", 'y', 21}, {"us", 'A', 0},   {"us", '2', 3},  {"us", '@', 0},
                          {"us", '.', 52}, {"us", '>', 0},  {"us", ' ', 57},  {"us", 0xDF, 0}, {"de", 'z', 21},
                          {"de", 'y', 44}, {"de", 0xDF, 12}, {"de", 'A', 0},  {"de", 0x85, 0}, {"de", 256, 0},
                          {"de", -1, 0},   {"us", 'z', 44}};
    for (const Case& c : cases) {
        setLayout(c.layout);
        EXPECT_EQ(AsciiToScancode(c.character), c.scanCode) << c.layout << " " << c.character;
    }
}

TEST(KeyboardMap, LockKeysReadTheIndicators) {
    setLayout("us");
    auto tap = [](const std::string& key) { EXPECT_EQ(runProcess({"/usr/bin/xdotool", "key", key}).status, 0); };
    EXPECT_EQ(GetKeyState(20), 0);
    tap("Caps_Lock");
    EXPECT_EQ(GetKeyState(20), 1);
    EXPECT_EQ(GetKeyState(144), 0);
    tap("Caps_Lock");
    EXPECT_EQ(GetKeyState(20), 0);
    EXPECT_EQ(GetKeyState(65), 0) << "not a lock key";
}

}  // namespace
}  // namespace tarsk::test
