// The version request and the downloads against the recorded-page server
// (tests/player/web_server.py) on 127.0.0.1, reached through the host map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "kestrova.h"
#include "tests/io/loopback_peer.h"
#include "tests/kestrova_lib/low_bank.h"
#include "tests/support/process.h"

namespace tarsk::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// This name is reached only through the host map, which points it at the local server.
constexpr const char* kHost = "updates.kestrova.example";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Polls `done` every 5 ms for up to `seconds`; false when it never became true.
template <class Done>
bool within(double seconds, Done done) {
    // The condition is checked before the first sleep, so a condition that already holds returns
    // at once without waiting.
    auto start = Clock::now();
    while (!done()) {
        if (secondsSince(start) > seconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Downloads : public ::testing::Test {
protected:
    // version.txt holds five bytes, which the version tests expect as the length. The big body is
    // 200 KiB of bytes from a generator with fixed seed 7, so it is the same on every run.
    void SetUp() override {
        folder = fs::temp_directory_path() / ("kv_web_" + std::to_string(getpid()));
        fs::create_directories(folder / "pages");
        std::ofstream(folder / "pages" / "version.txt") << "2.300";
        std::mt19937 random(7);
        body.resize(200 * 1024);
        for (char& c : body) c = char(random());
        std::ofstream(folder / "pages" / "big.bin", std::ios::binary) << body;
        // Each flag pair makes one path prefix misbehave (stall, cut off, silent body, redirect
        // loop, huge). The failure cases below depend on these prefixes.
        server = std::make_unique<RunningProcess>(std::vector<std::string>{
            "/usr/bin/python3", std::string(TARSK_SOURCE_FOLDER) + "/tests/player/web_server.py", "--root",
            (folder / "pages").string(), "--log", (folder / "requests.log").string(), "--stall", "/stall", "--cut", "/cut",
            "--stall-body", "/silent", "--loop", "/loop", "--huge", "/huge"});
        // The server's first output line carries its port. substr(5) skips the five characters
        // before the number.
        ASSERT_TRUE(within(10, [&] { return server->outputSoFar().find('\n') != std::string::npos; })) << "server did not start";
        port = std::stoi(server->outputSoFar().substr(5));
        mapHostTo(port);
        // The download thread is started only after the host map is in the environment.
        Download_Init_Thread();
    }
    void TearDown() override {
        // The download thread is ended before the server is killed, so transfers in flight stop
        // first.
        Download_End_Thread();
        kill(server->pid(), SIGTERM);
        server->finish(5000);
        fs::remove_all(folder);
    }

    void mapHostTo(int toPort) {
        setenv("KESTROVA_HOSTS", (std::string(kHost) + "=127.0.0.1:" + std::to_string(toPort)).c_str(), 1);
    }
    std::string requests() {
        std::ifstream log(folder / "requests.log");
        return std::string(std::istreambuf_iterator<char>(log), {});
    }
    // Starts slot `slot` on the address, written into a URL bank as the program does.
    void start(int32_t slot, const std::string& url) {
        urls.push_back(std::make_unique<LowBank>(1024));
        // The terminating null is copied too. A URL must stay under 1024 bytes. The banks live in
        // `urls` until the fixture ends, so every URL stays readable for the whole test.
        std::memcpy(urls.back()->bytes(), url.c_str(), url.size() + 1);
        // ASSERT_EQ here returns only from start(); gtest still records the failure.
        ASSERT_EQ(Download_Init_Dl(urls.back()->handle(), slot), 1);
    }

    fs::path folder;
    std::string body;
    std::unique_ptr<RunningProcess> server;
    int port = 0;
    std::vector<std::unique_ptr<LowBank>> urls;
};

TEST_F(Downloads, VersionReplyFillsTheBankThroughTheHostMap) {
    LowBank bank(16);
    int32_t request = LoadVersion(bank.handle(), (std::string("http://") + kHost + "/version.txt").c_str());
    ASSERT_NE(request, 0);
    // Bytes 12 to 15 of the bank hold the reply length, and the reply text starts at byte 0.
    // Waiting for a nonzero length is how the test sees the reply.
    ASSERT_TRUE(within(5, [&] { return bank.intAt(12) != 0; }));
    EXPECT_EQ(bank.intAt(12), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bank.bytes()), 5), "2.300");
    // The first close of a request gives 1, and a second close of the same request gives -1.
    EXPECT_EQ(LoadVersion_CloseThread(request), 1);
    EXPECT_EQ(LoadVersion_CloseThread(request), -1);
    EXPECT_NE(requests().find(std::string("GET ") + kHost + " /version.txt"), std::string::npos) << requests();
}

TEST_F(Downloads, HostMapFileInTheDataFolderServesWithoutTheVariable) {
    // With the variable gone, the map is read from hosts.map under XDG_DATA_HOME/Kestrova, and its
    // '#' line is skipped. XDG_DATA_HOME is unset at the end so later tests in this process do not
    // see it.
    unsetenv("KESTROVA_HOSTS");
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    fs::create_directories(folder / "Kestrova");
    std::ofstream(folder / "Kestrova" / "hosts.map") << "# recorded\n" << kHost << "=127.0.0.1:" << port << "\n";
    LowBank bank(16);
    int32_t request = LoadVersion(bank.handle(), (std::string("http://") + kHost + "/version.txt").c_str());
    EXPECT_TRUE(within(5, [&] { return bank.intAt(12) == 5; }));
    EXPECT_EQ(LoadVersion_CloseThread(request), 1);
    unsetenv("XDG_DATA_HOME");
}

TEST_F(Downloads, VersionRequestFailuresLeaveTheLengthZero) {
    LowBank bank(16);
    int32_t request = LoadVersion(bank.handle(), (std::string("http://") + kHost + "/missing.txt").c_str());
    // The test waits until the request reaches the log, then 200 ms more for the reply to be
    // handled, before closing. The close then gives 0 and the length stays 0.
    ASSERT_TRUE(within(5, [&] { return requests().find("/missing.txt") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(LoadVersion_CloseThread(request), 0);
    EXPECT_EQ(bank.intAt(12), 0);
    LowBank small(15);
    // A 15-byte bank is refused with 0 before any request is made.
    EXPECT_EQ(LoadVersion(small.handle(), "http://x/"), 0);
}

// Takes the body in chunks of at most the chunk bank's size until the download ends;
// what arrived, and in how many chunks.
std::string receiveAll(int32_t slot, int* pieces = nullptr) {
    LowBank chunk(65536);
    EXPECT_EQ(Download_Start_Thread2(slot, chunk.handle()), 1);
    std::string received;
    EXPECT_TRUE(within(10, [&] {
        // While the slot is paused, the chunk bank holds GetChunkSize bytes. UnPause lets the
        // download go on and sets the chunk size back to 0.
        if (Download_IsPaused(slot)) {
            int32_t size = Download_GetChunkSize(slot);
            EXPECT_GT(size, 0);
            EXPECT_LE(size, 65536);
            received.append(reinterpret_cast<char*>(chunk.bytes()), size_t(size));
            if (pieces) ++*pieces;
            Download_UnPause(slot);
            EXPECT_EQ(Download_GetChunkSize(slot), 0);
        }
        return Download_IsEnded(slot) == 1;
    }));
    return received;
}

TEST_F(Downloads, BodyArrivesExactlyInChunks) {
    start(3, std::string(kHost) + "/big.bin");  // no scheme: http
    ASSERT_TRUE(within(5, [] { return Download_Check_Success(3) == 1 || Download_Check_Error(3) > 0; }));
    ASSERT_EQ(Download_Check_Error(3), 0);
    EXPECT_NE(Download_Get_Handle(3), 0);
    int pieces = 0;
    std::string received = receiveAll(3, &pieces);
    EXPECT_EQ(received.size(), body.size());
    EXPECT_TRUE(received == body);
    // 204800 bytes in chunks of at most 65536 take at least four chunks (3 full ones plus 8192
    // bytes).
    EXPECT_GE(pieces, 4);
    EXPECT_EQ(Download_Check_Error(3), 0);
    // Reset_Index gives 1 and clears the success flag, so the slot can be used again.
    EXPECT_EQ(Download_Reset_Index(3), 1);
    EXPECT_EQ(Download_Check_Success(3), 0);
}

TEST_F(Downloads, ABodyCutShortEndsWithAnError) {
    start(4, std::string("http://") + kHost + "/cut/big.bin");
    ASSERT_TRUE(within(5, [] { return Download_Check_Success(4) == 1; }));
    std::string received = receiveAll(4);
    // /cut sends only half of big.bin. The received bytes still arrive, and error 3 tells the
    // program this is not a whole body.
    EXPECT_EQ(received.size(), body.size() / 2);
    EXPECT_TRUE(received == body.substr(0, body.size() / 2));
    EXPECT_EQ(Download_Check_Error(4), 3) << "the program can tell it from a whole body";
}

TEST_F(Downloads, FailuresEndWithinTheTimeouts) {
    struct Case {
        const char* what;
        std::string url;
        int32_t error;
        double seconds;
    } cases[] = {
        {"missing page", std::string("http://") + kHost + "/nothing.html", 2, 3},
        {"refused connection", "http://127.0.0.1:" + std::to_string(freePort()) + "/", 1, 3},  // nobody listens
        {"other scheme", "ftp://127.0.0.1/file", 4, 1},
        {"stalled server", std::string("http://") + kHost + "/stall/page", 1, 10 + 4},
        {"redirect loop", std::string("http://") + kHost + "/loop/page", 7, 3},
        {"20 MB announced", std::string("http://") + kHost + "/huge/page", 5, 3},
    };
    // Each case gets its own slot (10 to 15), so no case starts on a slot a previous case has
    // used.
    int32_t slot = 10;
    for (const Case& c : cases) {
        auto begun = Clock::now();
        start(slot, c.url);
        EXPECT_TRUE(within(c.seconds, [&] { return Download_Check_Error(slot) > 0; })) << c.what;
        EXPECT_EQ(Download_Check_Error(slot), c.error) << c.what;
        EXPECT_EQ(Download_Check_Success(slot), 0) << c.what;
        EXPECT_EQ(Download_Get_Handle(slot), 0) << c.what;
        // Each case must reach its error within its own time limit, for example 14 s for the
        // stalled server.
        EXPECT_LT(secondsSince(begun), c.seconds) << c.what;
        ++slot;
    }
}

// Failures after a 2xx reply has begun: the program has been told of the connection, and
// the error ends the download without waiting for the received bytes to be taken.
TEST_F(Downloads, FailuresAfterTheHeadersEndTheDownload) {
    struct Case {
        const char* what;
        const char* path;
        int32_t error;
        double seconds;
    } cases[] = {
        {"headers, then silence", "/silent/page", 3, 10 + 4},
        {"20 MB unannounced", "/huge/unannounced", 5, 5},
    };
    int32_t slot = 20;
    for (const Case& c : cases) {
        auto begun = Clock::now();
        start(slot, std::string("http://") + kHost + c.path);
        EXPECT_TRUE(within(c.seconds, [&] { return Download_Check_Error(slot) > 0; })) << c.what;
        EXPECT_EQ(Download_Check_Error(slot), c.error) << c.what;
        // Success stays 1 because the 2xx headers had already arrived, unlike the failures before
        // the headers, which leave it at 0.
        EXPECT_EQ(Download_Check_Success(slot), 1) << c.what;
        EXPECT_LT(secondsSince(begun), c.seconds) << c.what;
        EXPECT_EQ(Download_Reset_Index(slot), 1);
        ++slot;
    }
}

TEST_F(Downloads, TransfersInFlightEndWithinASecondAtShutDown) {
    for (int32_t slot = 1; slot <= 5; ++slot) start(slot, std::string(kHost) + "/stall/" + std::to_string(slot));
    // Waiting for /stall/5 in the log makes sure all five requests are in flight before shut-down.
    ASSERT_TRUE(within(5, [&] { return requests().find("/stall/5") != std::string::npos; }));
    // No_Loose_Threads gives 0 while transfers run and 1 once End_Thread has stopped them, which
    // must take under a second.
    EXPECT_EQ(Download_No_Loose_Threads(), 0);
    auto begun = Clock::now();
    EXPECT_EQ(Download_End_Thread(), 1);
    EXPECT_LT(secondsSince(begun), 1.0);
    EXPECT_EQ(Download_No_Loose_Threads(), 1);
}

TEST_F(Downloads, BadSlotsAndBanksAreRefused) {
    LowBank url(16);
    std::memcpy(url.bytes(), "http://x/", 10);
    // Slots 0, 100 and -1 and bank handle 0 are refused with 0. Slot 6 was never started by
    // Init_Dl, so starting its thread also gives 0.
    for (int32_t slot : {0, 100, -1}) EXPECT_EQ(Download_Init_Dl(url.handle(), slot), 0);
    EXPECT_EQ(Download_Init_Dl(0, 5), 0);
    EXPECT_EQ(Download_Start_Thread2(6, url.handle()), 0) << "nothing started in the slot";
    // Queries on slots out of range give 0.
    EXPECT_EQ(Download_IsPaused(200), 0);
    EXPECT_EQ(Download_IsEnded(-3), 0);
}

}  // namespace
}  // namespace tarsk::test
