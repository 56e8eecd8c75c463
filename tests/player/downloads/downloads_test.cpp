// The player's web look-ups through download_rules.tb against the recorded-page server
// (tests/player/web_server.py), every fixed address sent to it by the host map. The program
// runs its checks one after another on one stage, on the virtual clock; each test reads
// the lines of its check.
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/kestrova_lib/png_file.h"
#include "tests/player/player_rig.h"
#include "tests/support/free_port.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;

// Each entry is appended to "images.kestrova" below to form one host, and every such host is
// mapped to the recorded-page server, so an image search on any of these domains reaches the same
// "search" page.
const char* const kImageDomains[] = {".com", ".fr", ".de", ".es", ".co.uk", ".ru", ".it", ".fi", ".ca", ".co.in", ".com.au"};

// Parent folders are made first, so a host-named path such as "pics.kestrova.com/good.png" needs
// no separate folder step.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The pixel callback is a plain function pointer, so the lambdas given to it must capture nothing.
void writePng(const fs::path& file, int w, int h, uint32_t (*pixel)(int, int)) {
    std::vector<uint8_t> png = pngFile(w, h, pixel);
    write(file, std::string(png.begin(), png.end()));
}

// The recorded pages: each site's folder is named like its host; the image searches (on
// every national domain) share "search" at the root.
void recordPages(const fs::path& pages) {
    write(pages / "ip.kestrova.com/index.html", "<html><body>Current IP Address: 203.0.113.7</body></html>");
    write(pages / "lyrics.kestrova.com/index.html",
          "<html><div class=\"result\"><a href=\"/lyrics/far_away.html\">Far Away</a></div>"
          "<div class=\"result\"><a href=\"/lyrics/other.html\">Other</a></div></html>");
    write(pages / "lyrics.kestrova.com/lyrics/far_away.html",
          "<html><font size=2>\nFar Away</font><font size=2>\nfirst line<br>second line<br>third line</font></html>");
    // The first result is not a picture and the second has an empty address, so the cover check
    // must pass over both before it reaches good.png.
    write(pages / "search", "<a href=\"/imgres?imgurl=http://pics.kestrova.com/bad.jpg&amp;w=1\">"
                            "<a href=\"/imgres?imgurl=&amp;w=0\"><a href=\"/imgres?imgurl=http://pics.kestrova.com/good.png&amp;w=2\">");
    write(pages / "search_floating", "<a href=\"/imgres?imgurl=http://pics.kestrova.com/float.png&amp;w=1\">");
    write(pages / "pics.kestrova.com/bad.jpg", "this is not a picture");
    // Its 160 x 120 size is what the cover line reports.
    writePng(pages / "pics.kestrova.com/good.png", 160, 120, [](int x, int y) { return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y); });
    // A magenta picture with a white frame.
    writePng(pages / "pics.kestrova.com/float.png", 200, 150, [](int x, int y) {
        // A four-pixel white frame leaves 192 x 142 = 27264 magenta pixels of the 30000; the
        // floating check counts these on screen.
        return x < 4 || y < 4 || x >= 196 || y >= 146 ? 0xFFFFFFFFu : 0xFFFF00FFu;
    });
    write(pages / "pages.kestrova.com/one.txt", "first");
    write(pages / "pages.kestrova.com/two.txt", "second!");
    // Titles carry entities (&amp;, &quot;, &#233;); the results line expects them decoded and
    // then an empty entry after the three.
    write(pages / "video.kestrova.com/results",
          "<html><div id=\"search-results\"><ol class=\"result-list context-data-container\">\n"
          "<li data-context-item-title=\"Far &amp; Away &quot;live&quot;\"><a href=\"/watch?v=one\">1</a></li>\n"
          "<li data-context-item-title=\"Caf&#233; song\"><a href=\"/watch?v=two\">2</a></li>\n"
          "<li data-context-item-title=\"Third\"><a href=\"/watch?v=three\">3</a></li>\n</ol></div></html>");
    // The stream map holds two entries; the opened line expects the first one, with its "sig"
    // given back as "signature" and its address percent-decoded.
    write(pages / "video.kestrova.com/watch",
          "<html><meta property=\"og:title\" content=\"Caf&#233; song (official)\">\n<script>var config = {"
          "\"url_encoded_fmt_stream_map\": \"url=http%3A%2F%2Fstreams.kestrova.com%2Fvideoplayback%3Fid%3Dtwo"
          "\\u0026sig=ABC123\\u0026itag=43,url=http%3A%2F%2Fother.kestrova.com%2Fx\\u0026sig=XYZ\"};</script></html>");
}

// The whole program runs once, in SetUpTestSuite; each test only reads its lines from result_ and
// the server's request log.
class WebLookups : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps concurrent runs from sharing a folder.
        folder_ = fs::temp_directory_path() / ("kv_lookups_" + std::to_string(getpid()));
        fs::create_directories(folder_ / "shots");
        recordPages(folder_ / "pages");
        server_ = std::make_unique<RunningProcess>(std::vector<std::string>{
            "/usr/bin/python3", TARSK_WEB_SERVER, "--root", (folder_ / "pages").string(), "--log", (folder_ / "requests.log").string(),
            "--stall-body", "/silent", "--loop", "/loop", "--huge", "/huge"});
        // If the server never writes a line, setup returns without starting the program, leaving
        // result_ as default-constructed.
        if (!waitFor("the web server", [] { return server_->outputSoFar().find('\n') != std::string::npos; }, 10000)) return;
        // Skips the first five characters of the server's first line and reads the port after
        // them; stoi stops at the newline.
        std::string port = std::to_string(std::stoi(server_->outputSoFar().substr(5)));
        // A port from freePort with no server of this test behind it, for the failures check's
        // refused connection.
        std::string hosts = "dead.kestrova.com=127.0.0.1:" + std::to_string(freePort());
        // The map is a comma-separated list of host=address:port pairs.
        for (const char* host : {"ip", "lyrics", "pics", "pages", "video"}) hosts += std::string(",") + host + ".kestrova.com=127.0.0.1:" + port;
        for (const char* domain : kImageDomains) hosts += std::string(",images.kestrova") + domain + "=127.0.0.1:" + port;

        // The rig is local: only the finished program's output is kept for the tests.
        PlayerRig rig({640, 480, 24});
        if (!rig.ready()) return;
        rig.start({binaryFolder() + "tarsk", "run", "--debug", TARSK_DOWNLOAD_PROGRAMS "/download_rules.tb", binaryFolder(),
                   (folder_ / "shots").string(), (folder_ / "pages").string()},
                  {"TARSK_VIRTUAL_CLOCK_MS=16", "TARSK_CACHE=" TARSK_PLAYER_CACHE, "tarskpath=" TARSK_PLAYER_TARSKPATH,
                   "KESTROVA_HOSTS=" + hosts});
        // Waits up to ten minutes for the program to end, so result_.out holds every check's lines
        // before any test runs.
        result_ = rig.program().finish(600000);
        // A screenshot is copied only when TARSK_SCREENSHOT_DIR is set and the program wrote that
        // file.
        for (const char* shot : {"floating.bmp", "results.bmp"})
            if (const char* keep = std::getenv("TARSK_SCREENSHOT_DIR"); keep && fs::exists(folder_ / "shots" / shot))
                fs::copy_file(folder_ / "shots" / shot, fs::path(keep) / shot, fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() {
        // The server is stopped and waited for before its folder, which holds its log, is removed.
        if (server_) {
            kill(server_->pid(), SIGTERM);
            server_->finish(5000);
        }
        server_.reset();
        fs::remove_all(folder_);
    }
    // Every test fails, with the program's output, unless it exited with status 0.
    void SetUp() override { ASSERT_EQ(result_.status, 0) << result_.out << result_.err; }

    // The line the program logged starting with `start`.
    static std::string line(const std::string& start) {
        std::istringstream lines(result_.out);
        for (std::string text; std::getline(lines, text);)
            if (text.rfind(start, 0) == 0) return text;
        // A missing line gives a text that equals no expected line and names the prefix.
        return "(no line " + start + ")";
    }
    static std::string requests() {
        std::ifstream log(folder_ / "requests.log");
        return std::string(std::istreambuf_iterator<char>(log), {});
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        // Searching again from at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    // Set once in SetUpTestSuite and shared by all tests.
    static fs::path folder_;
    static std::unique_ptr<RunningProcess> server_;
    static ProcessResult result_;
};

fs::path WebLookups::folder_;
std::unique_ptr<RunningProcess> WebLookups::server_;
ProcessResult WebLookups::result_;

TEST_F(WebLookups, PageTextsGiveWordsAddressesLyricsAndDecodedText) {
    EXPECT_EQ(line("words:"), "words: [far+away][abc+123][+abc][AC+/+DC+-+Live+!][x+y]");
    EXPECT_EQ(line("image urls:"), "image urls: one/a.png two/b.jpg []");
    EXPECT_EQ(line("single ze=2:"), "single ze=2: []");
    EXPECT_EQ(line("lyrics:"), "lyrics: one|two|three");
    EXPECT_EQ(line("entities:"), "entities: Tom & Jerry \"live\" \xe9t\xe9 ? &#x41; & ;");
    EXPECT_EQ(line("percent:"), "percent: http://v/a?b 100% %zz 255 -1");
}

TEST_F(WebLookups, ExternalAddressComesFromTheEchoPage) {
    EXPECT_EQ(line("ip:"), "ip: Your ip: 203.0.113.7 (event 1, pending 0)");
}

TEST_F(WebLookups, LyricsFollowTheSearchResultToTheLyricsPage) {
    EXPECT_EQ(line("lyrics of"), "lyrics of Far+Away: first line|second line|third line");
    std::string log = requests();
    EXPECT_NE(log.find("GET lyrics.kestrova.com /?word=Far+Away\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GET lyrics.kestrova.com /lyrics/far_away.html\n"), std::string::npos) << log;
}

TEST_F(WebLookups, ACoverThatDoesNotDecodeMovesOnToTheNextResult) {
    EXPECT_EQ(line("cover:"), "cover: ready 1 160x120 index 2");
    std::string log = requests();
    // find gives each picture's first request, so their order shows which was fetched first.
    size_t bad = log.find("GET pics.kestrova.com /bad.jpg"), good = log.find("GET pics.kestrova.com /good.png");
    ASSERT_NE(bad, std::string::npos) << log;
    ASSERT_NE(good, std::string::npos) << log;
    EXPECT_LT(bad, good);
    // Only requests before good.png are counted: the search is sent once for the first result and
    // again for the second.
    EXPECT_EQ(count(log.substr(0, good), "/search?hl=fr&tbs=isch:1&sa=1&q=Far+Away&"), 2u) << "the search, again for the second result";
}

TEST_F(WebLookups, TwoDownloadsEndingTogetherAreReportedInConsecutiveFrames) {
    EXPECT_EQ(line("consecutive:"), "consecutive: frame 3: one 5 frame 4: two 7");
}

TEST_F(WebLookups, FailuresEndEachDownloadAndTheServiceGoesOn) {
    EXPECT_EQ(line("failures:"), "failures: 404 1 refused 1 stalled 1 huge 1 unannounced 1 loop 1, finished 0, records left 0");
}

TEST_F(WebLookups, AFloatingPictureFadesMovesAndIsFreedAt90Seconds) {
    EXPECT_EQ(line("floating:"), "floating: alpha 49 100 49, moved back 1, at 89.98 s 1, at 90 s 0");
    EXPECT_EQ(count(requests(), "GET pics.kestrova.com /float.png"), 1u);
    // The picture shows over the background: a block of its magenta.
    FIBITMAP* shot = FreeImage_Load(FIF_BMP, (folder_ / "shots" / "floating.bmp").c_str());
    ASSERT_NE(shot, nullptr);
    int magenta = 0;
    // A pixel counts as magenta when red and blue are high and green is low; the white frame and
    // the background do not pass.
    for (unsigned y = 0; y < FreeImage_GetHeight(shot); ++y)
        for (unsigned x = 0; x < FreeImage_GetWidth(shot); ++x) {
            RGBQUAD c;
            FreeImage_GetPixelColor(shot, x, y, &c);
            magenta += c.rgbRed > 200 && c.rgbBlue > 200 && c.rgbGreen < 60;
        }
    FreeImage_Unload(shot);
    // 30000 is the picture's 200 x 150 pixels.
    EXPECT_GT(magenta, 5000) << "of the picture's 30000 pixels, on screen at 94% (its fading with distance)";
}

TEST_F(WebLookups, VideoSearchResultsAndTheChosenStream) {
    EXPECT_EQ(line("search sent"), "search sent after 1008 ms for far away");
    EXPECT_EQ(line("results:"), "results: [Far & Away \"live\"] [Caf\xe9 song] [Third] []");
    EXPECT_EQ(line("opened:"),
              "opened: http://streams.kestrova.com/videoplayback?id=two&signature=ABC123 titled Caf\xe9 song (official) "
              "notice Playing the network video: Caf\xe9 song");
    EXPECT_EQ(line("second search"), "second search for abc123");
    std::string log = requests();
    // Exactly two searches, one per query, with each query's spaces sent as '+'.
    EXPECT_EQ(count(log, "GET video.kestrova.com /results?search_query="), 2u) << log;
    EXPECT_EQ(count(log, "/results?search_query=far+away\n"), 1u) << log;
    EXPECT_EQ(count(log, "/results?search_query=abc+123\n"), 1u) << log;
    // Only the second result's page is fetched, the one the opened line names.
    EXPECT_EQ(count(log, "GET video.kestrova.com /watch?v=two\n"), 1u) << log;
    EXPECT_TRUE(std::ifstream(folder_ / "shots" / "results.bmp").good());
}

}  // namespace
}  // namespace tarsk::test
