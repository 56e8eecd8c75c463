// The multiplay commands in one process: game-state errors, player records, reports of
// arrivals and departures, and a host that drops hostile connections and goes on.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "runtime/multiplayer/discovery.h"
#include "runtime/multiplayer/session.h"
#include "tarsk_commands.h"
#include "tests/support/free_port.h"
#include "tests/support/command_calls.h"

namespace tarsk {
// Declared here so the fixture can call them directly around each test, bracketing all multiplay
// state between SetUp and TearDown.
bool multiplay_create();
void multiplay_destroy();
}  // namespace tarsk

namespace tarsk::test {
namespace {

using multiplayer::Session;
using multiplayer::appendRecord;
using multiplayer::RecordKind;

// The upper bound for every wait below, whether for a report, a socket close, a connect or a join;
// a passing test finishes each of these long before it.
constexpr int kWaitMillis = 20000;

// The next report RecvNetMsg gives within the wait, as "type from data"; "none" without.
std::string nextReport() {
    // Polls once per millisecond; a report is the three values joined by single spaces, so an
    // arrival with empty data reads like "100 65537 " with a trailing space.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
    while (std::chrono::steady_clock::now() < deadline) {
        if (_frecvnetmsg())
            return std::to_string(_fnetmsgtype()) + " " + std::to_string(_fnetmsgfrom()) + " " + text(_fnetmsgdata());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "none";
}

// True when the peer closes the connection within the wait.
bool closedByPeer(int socket) {
    // Drains whatever the host still writes; recv giving 0 (an orderly close) or an error counts
    // as closed, while poll timing out (0) or failing (-1) ends the loop with false.
    pollfd entry{socket, POLLIN, 0};
    char block[256];
    while (poll(&entry, 1, kWaitMillis) == 1) {
        ssize_t got = recv(socket, block, sizeof block, 0);
        if (got <= 0) return true;
    }
    return false;
}

// Each test gets its own free port, put into TARSK_MULTIPLAY_PORT before multiplay_create and
// removed after multiplay_destroy; host() and Session::host use the same port.
class Multiplay : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = freePort();
        setenv("TARSK_MULTIPLAY_PORT", std::to_string(port_).c_str(), 1);
        ASSERT_TRUE(multiplay_create());
    }
    void TearDown() override {
        multiplay_destroy();
        unsetenv("TARSK_MULTIPLAY_PORT");
    }
    multiplayer::Endpoint host() const { return {0x7F000001, port_}; }
    uint16_t port_ = 0;
};

// Every command that needs a game fails with the same error before one exists, while the name
// lookups and NetMsgType still answer without a game.
TEST_F(Multiplay, GameStateErrorsAndNamesWithoutAGame) {
    for (auto call : std::initializer_list<void (*)()>{
             [] { _fcreatenetplayer(S("a")); }, [] { _fdeletenetplayer(1); }, [] { _frecvnetmsg(); },
             [] { _fsendnetmsg(1, S("x"), 1, 0, 1); }})
        EXPECT_EQ(errorOf(call), "Multiplayer game not started");
    EXPECT_EQ(text(_fnetplayername(0)), "<all>");
    EXPECT_EQ(text(_fnetplayername(12345)), "<unknown>");
    EXPECT_EQ(_fnetmsgtype(), 0);
    EXPECT_EQ(_fstartnetgame(), 0);  // no display for the dialog: no game
    EXPECT_EQ(errorOf([] { _fcreatenetplayer(S("a")); }), "Multiplayer game not started");
    // HostNetGame reports success as 2; a successful JoinNetGame returns 1 instead.
    ASSERT_EQ(_fhostnetgame(S("game")), 2);
    EXPECT_EQ(errorOf([] { _fstartnetgame(); }), "Multiplayer game already started");
    EXPECT_EQ(errorOf([] { _fhostnetgame(S("again")); }), "Multiplayer game already started");
    EXPECT_EQ(errorOf([] { _fjoinnetgame(S("game"), S("127.0.0.1")); }), "Multiplayer game already started");
    _fstopnetgame();
    // After StopNetGame a new game may be started again, and an address with an unreadable port
    // makes the join return 0 rather than raise an error.
    EXPECT_EQ(_fjoinnetgame(S("game"), S("127.0.0.1:bad")), 0);
}

// A Session joined directly from the test acts as the other machine's side, so both the command
// results and the raw session events can be checked.
TEST_F(Multiplay, ArrivalsMessagesAndDeparturesOfAnotherMachine) {
    ASSERT_EQ(_fhostnetgame(S("game")), 2);
    int32_t own = _fcreatenetplayer(S("Ann"));
    ASSERT_NE(own, 0);
    EXPECT_EQ(text(_fnetplayername(own)), "Ann");
    EXPECT_EQ(_fnetplayerlocal(own), 1);
    // The host refuses a join under a session name other than its own.
    EXPECT_EQ(Session::join("other game", host(), kWaitMillis), nullptr);

    auto guest = Session::join("game", host(), kWaitMillis);
    ASSERT_NE(guest, nullptr);
    EXPECT_FALSE(guest->isHost());
    int32_t visitor = guest->createPlayer("Bob");
    // The host reports an arrival as type 100 from the new player, with empty data.
    EXPECT_EQ(nextReport(), "100 " + std::to_string(visitor) + " ");
    EXPECT_EQ(text(_fnetplayername(visitor)), "Bob");
    EXPECT_EQ(_fnetplayerlocal(visitor), 0);

    EXPECT_EQ(_fsendnetmsg(7, S("to all"), own, 0, 1), 1);  // not returned here
    EXPECT_EQ(_fsendnetmsg(7, S("x"), visitor, 0, 1), 0);    // not a player of this machine
    multiplayer::SessionEvent event;
    // Waits for the guest to hear of Ann; if the deadline passes, the assertion on the event kind
    // fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
    while (!guest->nextEvent(event) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(event.kind, multiplayer::SessionEvent::Kind::PlayerCreated);
    EXPECT_EQ(event.data, "Ann");

    // The 14 bytes are 8 zero bytes, then 0x2A (the type 42), then "hello"; the first 4 bytes are
    // then overwritten with the sender and the next 4 with the receiver, giving the report "42
    // <visitor> hello".
    std::string message("\0\0\0\0\0\0\0\0\x2Ahello", 14);
    multiplayer::putInt32(message.data(), visitor);
    multiplayer::putInt32(message.data() + 4, own);
    ASSERT_TRUE(guest->send(message, visitor, own, true));
    EXPECT_EQ(nextReport(), "42 " + std::to_string(visitor) + " hello");
    EXPECT_EQ(_fnetmsgto(), own);

    // Destroying the guest makes the host report departure type 101 and forget the player's name;
    // afterwards, with no message left, RecvNetMsg gives 0 and NetMsgFrom gives -1.
    guest.reset();
    EXPECT_EQ(nextReport(), "101 " + std::to_string(visitor) + " ");
    EXPECT_EQ(text(_fnetplayername(visitor)), "<unknown>");
    EXPECT_EQ(_frecvnetmsg(), 0);
    EXPECT_EQ(_fnetmsgfrom(), -1);
}

// Each hostile stream must make the host close that connection without any report; a proper join
// afterwards shows the host carried on.
TEST_F(Multiplay, HostDropsHostileConnectionsAndGoesOn) {
    ASSERT_EQ(_fhostnetgame(S("game")), 2);
    // The record header is 9 bytes: the kind byte, a 4-byte argument at offset 1 and a 4-byte data
    // length at offset 5; 0x7F is not a known kind.
    std::string unknownKind("\x7F\0\0\0\0\0\0\0\0", 9);
    std::string huge;
    // An empty Message record whose length field is then set to -1, that is 0xFFFFFFFF.
    appendRecord(huge, RecordKind::Message, 0);
    multiplayer::putInt32(huge.data() + 5, -1);
    std::string messageFirst;
    // A Message sent before any greeting.
    appendRecord(messageFirst, RecordKind::Message, 1, std::string(9, '\0'));
    std::string helloCountingTooMuch;
    // The 1000 sits where the session name's text length would be read, with no bytes after it.
    appendRecord(helloCountingTooMuch, RecordKind::Hello, 1, multiplayer::PayloadWriter().int32(1000).bytes());
    std::string spoofedPlayers;
    // A well-formed greeting followed by a PlayerCreated whose argument 1 << 16 is player 1 of
    // peer 1, a player id that belongs to the host.
    appendRecord(spoofedPlayers, RecordKind::Hello, 1, multiplayer::PayloadWriter().text("game").int32(9).bytes());
    appendRecord(spoofedPlayers, RecordKind::PlayerCreated, 1 << 16, multiplayer::PayloadWriter().text("x").bytes());
    // Only the first 5 bytes of the 9-byte header arrive.
    std::string truncated = messageFirst.substr(0, 5);
    std::vector<std::string> streams = {unknownKind, huge, messageFirst, helloCountingTooMuch, spoofedPlayers, truncated};
    // The fixed seed makes the 40 random streams the same on every run.
    std::mt19937 random(9);
    for (int i = 0; i < 40; ++i) {  // random streams, mostly starting as a greeting would
        std::string bytes(random() % 200, '\0');
        for (char& byte : bytes) byte = char(random());
        // Odd rounds start with the Hello kind byte, so the host reads further into the stream
        // before refusing it.
        if (!bytes.empty() && i % 2) bytes[0] = char(RecordKind::Hello);
        streams.push_back(bytes);
    }
    for (const std::string& hostile : streams) {
        int socket = multiplayer::connectTo(host(), kWaitMillis);
        ASSERT_GE(socket, 0);
        ASSERT_TRUE(multiplayer::writeAll(socket, hostile, kWaitMillis));
        shutdown(socket, SHUT_WR);  // a record cut short ends with the stream
        // The stream size identifies the failing case.
        EXPECT_TRUE(closedByPeer(socket)) << hostile.size();
        close(socket);
    }
    // None of the hostile connections left a report behind.
    EXPECT_EQ(_frecvnetmsg(), 0);
    auto guest = Session::join("game", host(), kWaitMillis);
    ASSERT_NE(guest, nullptr);
    int32_t visitor = guest->createPlayer("Bob");
    EXPECT_EQ(nextReport(), "100 " + std::to_string(visitor) + " ");
}

TEST_F(Multiplay, SessionsAreFoundOnTheLoopbackNetworkAndJoinedWithoutAnAddress) {
    auto hosted = Session::host("found", port_);
    ASSERT_NE(hosted, nullptr);
    int32_t player = hosted->createPlayer("Host");
    int stray = socket(AF_INET, SOCK_DGRAM, 0);  // a stray datagram is not answered
    // The fields are the family, the port, the address in network order and zero padding.
    sockaddr_in address{AF_INET, htons(port_), {htonl(0x7F000001)}, {}};
    sendto(stray, "junk", 4, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(stray);
    for (uint32_t target : {multiplayer::kLoopbackBroadcast, 0x7F000001u}) {
        auto found = multiplayer::findSessions({target}, port_, 1000);
        ASSERT_EQ(found.size(), 1u) << target;
        EXPECT_EQ(found[0].name, "found");
        EXPECT_EQ(found[0].host.port, port_);
    }
    // No session called "missing" exists, so the join returns 0; joining "found" returns 1 and the
    // host's existing player arrives as a 100 report.
    EXPECT_EQ(_fjoinnetgame(S("missing"), S("")), 0);
    ASSERT_EQ(_fjoinnetgame(S("found"), S("")), 1);
    EXPECT_EQ(nextReport(), "100 " + std::to_string(player) + " ");
}

// Every local broadcast address, with the loopback one first and none repeated, finds the session
// exactly once, and so does asking all of them together.
TEST_F(Multiplay, SessionsAreFoundThroughEachLocalBroadcastAddressAndListedOnce) {
    auto hosted = Session::host("local", port_);
    ASSERT_NE(hosted, nullptr);
    std::vector<uint32_t> addresses = multiplayer::localBroadcastAddresses();
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses[0], multiplayer::kLoopbackBroadcast);
    EXPECT_EQ(std::set<uint32_t>(addresses.begin(), addresses.end()).size(), addresses.size());
    addresses.push_back(0);  // 0 stands for all of them at once
    for (uint32_t address : addresses) {
        auto found = address ? multiplayer::findSessions({address}, port_, 1000)
                             : multiplayer::findSessions(multiplayer::localBroadcastAddresses(), port_, 1000);
        ASSERT_EQ(found.size(), 1u) << std::hex << address;
        EXPECT_EQ(found[0].name, "local");
        EXPECT_EQ(found[0].host.address, 0x7F000001u);  // this machine's session, at one address
        EXPECT_EQ(found[0].host.port, port_);
    }
    // The responder socket is checked for a time-to-live of 1.
    int responder = multiplayer::openResponder(freePort());
    ASSERT_GE(responder, 0);
    int hops = 0;
    socklen_t length = sizeof hops;
    getsockopt(responder, IPPROTO_IP, IP_TTL, &hops, &length);
    EXPECT_EQ(hops, 1);  // answers never pass a router
    close(responder);
}

}  // namespace
}  // namespace tarsk::test
