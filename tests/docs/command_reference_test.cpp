// The command reference of docs/commands/ against the registration table: an entry for
// every registered command, no entry for a command that does not exist, and signature
// lines and the one-page sheet as the tool writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/command_reference/command_reference.h"

namespace {

using namespace tarsk::reference;
namespace fs = std::filesystem;

// Checks the command reference pages against the registered modules. Each module's page goes
// through checkFile, which lists commands without an entry, entries without a command and stale
// signature lines, and returns rewritten text. The one-page sheet must equal what commandSheet
// writes, and any page that belongs to no module fails the test. The other two tests fix how
// signatureLine renders signatures and how checkFile behaves on a small hand-written module. join
// only formats name lists for failure messages.
std::string join(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

TEST(CommandReference, EveryRegisteredCommandHasAnUpToDateEntryAndEveryEntryACommand) {
    // Pages allowed without a module; each module's page is added as it is checked.
    std::set<std::string> pages = {"README.md", "tables.md", kSheetFile};
    for (const Module& module : registeredModules()) {
        fs::path path = fs::path(TARSK_COMMAND_DOCS) / (module.name + ".md");
        pages.insert(path.filename().string());
        std::ifstream in(path);
        ASSERT_TRUE(in) << path << " is missing";
        std::stringstream text;
        text << in.rdbuf();
        // missing, unknown and stale are lists of command names, and updated holds the tool's
        // rewritten text.
        FileCheck check = checkFile(module, text.str());
        EXPECT_TRUE(check.missing.empty()) << path << ": no entry for " << join(check.missing);
        EXPECT_TRUE(check.unknown.empty()) << path << ": entries for commands that do not exist: " << join(check.unknown);
        EXPECT_TRUE(check.stale.empty()) << path << ": signature lines out of date (run tarsk-command-reference): "
                                         << join(check.stale);
    }
    std::ifstream sheet(fs::path(TARSK_COMMAND_DOCS) / kSheetFile);
    std::stringstream sheetText;
    sheetText << sheet.rdbuf();
    // The sheet must match, byte for byte, what commandSheet writes for the current registrations.
    EXPECT_EQ(sheetText.str(), commandSheet(registeredModules()))
        << kSheetFile << " is out of date (run tarsk-command-reference)";
    // A page of its own for a module without commands would go unchecked.
    for (const auto& entry : fs::directory_iterator(TARSK_COMMAND_DOCS))
        EXPECT_TRUE(pages.count(entry.path().filename().string())) << entry.path() << " belongs to no module";
}

TEST(CommandReference, SignatureLinesReadAsTheLanguageWritesCalls) {
    // A leading sigil gives the result type and makes the call read with parentheses, as in
    // LoadTexture%(...); without one, the command reads as a statement. Each parameter keeps its
    // sigil and its = default, and an empty default is written as "".
    const std::pair<const char*, const char*> cases[] = {
        {"%LoadTexture$file%flags=1", "LoadTexture%(file$, flags% = 1)"},
        {"PositionEntity%entity#x#y#z%global=0", "PositionEntity entity%, x#, y#, z#, global% = 0"},
        {"AppTitle$title$close_prompt=\"\"", "AppTitle title$, close_prompt$ = \"\""},
        {"$Input$prompt=", "Input$(prompt$ = \"\")"},
        {"#Rnd#from#to=0", "Rnd#(from#, to# = 0)"},
        {"%MilliSecs", "MilliSecs%()"},
        {"Cls", "Cls"},
    };
    for (const auto& [signature, line] : cases) EXPECT_EQ(signatureLine(signature), line) << signature;
}

TEST(CommandReference, TheCheckFindsMissingUnknownAndStaleEntriesAndRewritesSignatures) {
    // Each command is a name with its signature; Plot takes two integers.
    Module module{"demo", {{"Cls", "Cls"}, {"Plot", "Plot%x%y"}, {"MilliSecs", "%MilliSecs"}}};
    std::string text =
        "# Demo\n\n"
        "### Cls\n\n`Cls`\n\nClears.\n\n"
        "### Plot\n\n`Plot x%`\n\nSets a pixel.\n\n"
        "### Spin\n\n`Spin`\n\nNo such command.\n";
    // MilliSecs has no entry and Spin has no command. Plot is stale because its line shows only x%
    // while its signature has both x and y.
    FileCheck check = checkFile(module, text);
    EXPECT_EQ(check.missing, std::vector<std::string>{"MilliSecs"});
    EXPECT_EQ(check.unknown, std::vector<std::string>{"Spin"});
    EXPECT_EQ(check.stale, std::vector<std::string>{"Plot"});
    EXPECT_NE(check.updated.find("### Plot\n\n`Plot x%, y%`\n\nSets a pixel."), std::string::npos) << check.updated;
    EXPECT_NE(check.updated.find("### Cls\n\n`Cls`\n\nClears."), std::string::npos);

    // An entry without a signature line gets one; the rewritten text then checks clean.
    FileCheck added = checkFile(module, check.updated + "\n### MilliSecs\n\nThe clock.\n");
    EXPECT_EQ(added.stale, std::vector<std::string>{"MilliSecs"});
    EXPECT_NE(added.updated.find("### MilliSecs\n\n`MilliSecs%()`\n\nThe clock."), std::string::npos) << added.updated;
    FileCheck again = checkFile(module, added.updated);
    EXPECT_TRUE(again.missing.empty());
    EXPECT_TRUE(again.stale.empty());
}

}  // namespace
