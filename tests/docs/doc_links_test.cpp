// Links between the README and the pages of docs/: every relative link names a file that
// exists, and every #anchor into a page names one of its headings.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Reads the whole file into one string through the stream buffer, so the text keeps its line ends
// for the line splitting below.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "Where a command's code lives" -> "where-a-commands-code-lives", as pages render anchors.
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (char c : heading) {
        // Punctuation is dropped, not replaced: "C++ (x)" gives "c-x", with only the space turning
        // into a dash.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            anchor += char(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

std::set<std::string> anchorsOf(const fs::path& page) {
    std::set<std::string> anchors;
    std::istringstream lines(readAll(page));
    bool inCode = false;
    for (std::string line; std::getline(lines, line);) {
        // A fence line flips the flag before the skip, so '#' lines inside code blocks, such as
        // shell comments, are never taken as headings.
        if (line.rfind("```", 0) == 0) inCode = !inCode;
        if (inCode || line.empty() || line[0] != '#') continue;
        size_t text = line.find_first_not_of('#');
        // The hashes must be followed by a space, so "## Build" yields "build" while "#tag" yields
        // nothing.
        if (text != std::string::npos && line[text] == ' ') anchors.insert(anchorOf(line.substr(text + 1)));
    }
    return anchors;
}

TEST(DocLinks, EveryRelativeLinkReachesAFileAndEveryAnchorAHeading) {
    const fs::path root = TARSK_SOURCE_DIR;
    std::vector<fs::path> pages = {root / "README.md"};
    for (const auto& entry : fs::recursive_directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    // Keeps a wrong or empty docs directory from passing with nothing checked.
    ASSERT_GT(pages.size(), 10u);

    // Captures the target between "](" and ")" with no whitespace, so "[x](a.md#b)" gives
    // "a.md#b".
    const std::regex link(R"(\]\(([^)\s]+)\))");
    int links = 0;
    for (const fs::path& page : pages) {
        std::string text = readAll(page);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            std::string target = (*it)[1];
            if (target.find("://") != std::string::npos) continue;
            ++links;
            size_t hash = target.find('#');
            std::string file = target.substr(0, hash), anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
            // An empty file part, as in "#setup", points back into the same page; other targets
            // resolve against the page's own directory.
            fs::path resolved = file.empty() ? page : (page.parent_path() / file).lexically_normal();
            if (!fs::exists(resolved)) {
                ADD_FAILURE() << page << ": " << target << " names no file";
                continue;
            }
            // Anchors are checked only where the target is a markdown page.
            if (!anchor.empty() && resolved.extension() == ".md")
                EXPECT_TRUE(anchorsOf(resolved).count(anchor)) << page << ": " << target << " names no heading";
        }
    }
    EXPECT_GT(links, 50);
}

}  // namespace
