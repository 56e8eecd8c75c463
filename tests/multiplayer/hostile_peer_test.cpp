// A Python peer (hostile_peer.py) attacks a session hosted here with random, truncated,
// oversized and spoofed records, and holds connections inside huge announced records,
// while a well-behaved guest keeps exchanging messages with the host.
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/multiplayer/session.h"
#include "tests/support/free_port.h"
#include "tests/support/process.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer runtime's allocator count
#endif

namespace tarsk::test {
namespace {

using multiplayer::Session;
using multiplayer::SessionEvent;
using Kind = multiplayer::SessionEvent::Kind;

constexpr int kWaitMillis = 60000;
constexpr int kHeldConnections = 24;  // each announcing a 16 MiB record

std::vector<std::string> hostilePeer(const std::string& mode, uint16_t port, const std::string& argument) {
    return {TARSK_PYTHON3, TARSK_HOSTILE_PEER, mode, std::to_string(port), "game", argument};
}

// Bytes the program has allocated and not freed.
size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::string netMessage(int32_t from, int32_t to, const std::string& data) {
    std::string message(9, '\0');
    multiplayer::putInt32(message.data(), from);
    multiplayer::putInt32(message.data() + 4, to);
    message[8] = 7;
    return message + data;
}

class HostilePeer : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = Session::host("game", port_);
        ASSERT_NE(host_, nullptr);
        hostPlayer_ = host_->createPlayer("Host");
    }
    // Sends `data` from one session's player to the other's and waits for it there; every
    // other event the receiver takes meanwhile is kept in `others`.
    bool exchange(Session& from, int32_t sender, Session& to, int32_t receiver, const std::string& data,
                  std::vector<SessionEvent>& others) {
        if (!from.send(netMessage(sender, receiver, data), sender, receiver, true)) return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
        SessionEvent event;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!to.nextEvent(event)) continue;
            if (event.kind == Kind::Message && multiplayer::getInt32(event.data.data()) == sender)
                return event.data.substr(9) == data;
            others.push_back(event);
        }
        return false;
    }
    uint16_t port_ = freePort();
    std::unique_ptr<Session> host_;
    int32_t hostPlayer_ = 0;
};

TEST_F(HostilePeer, BadRecordsDropTheirConnectionWhileAWellBehavedGuestIsServed) {
    auto guest = Session::join("game", {0x7F000001, port_}, kWaitMillis);
    ASSERT_NE(guest, nullptr);
    int32_t guestPlayer = guest->createPlayer("Guest");
    auto known = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
    while ((host_->players().size() < 2 || guest->players().size() < 2) && std::chrono::steady_clock::now() < known)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RunningProcess attacker(hostilePeer("attack", port_, "31"));
    ASSERT_NE(attacker.pid(), 0);
    std::vector<SessionEvent> atHost, atGuest;
    int exchanged = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * kWaitMillis);
    bool attackOver = false;
    while (!attackOver && std::chrono::steady_clock::now() < deadline) {
        attackOver = attacker.outputSoFar().ends_with("done\n");
        std::string count = std::to_string(exchanged++);
        ASSERT_TRUE(exchange(*guest, guestPlayer, *host_, hostPlayer_, "ping " + count, atHost)) << count;
        ASSERT_TRUE(exchange(*host_, hostPlayer_, *guest, guestPlayer, "pong " + count, atGuest)) << count;
    }
    ProcessResult attack = attacker.finish(kWaitMillis);
    ASSERT_EQ(attack.status, 0) << attack.err;
    ASSERT_TRUE(attackOver) << attack.out;

    std::istringstream lines(attack.out);
    std::string line;
    int cases = 0;
    int32_t mallory = 0;
    while (std::getline(lines, line) && line != "done") {
        ++cases;
        EXPECT_TRUE(line.ends_with(" dropped")) << line;
        if (line.starts_with("valid-then-garbage player=")) mallory = std::stoi(line.substr(line.find('=') + 1));
    }
    EXPECT_GE(cases, 40);
    ASSERT_NE(mallory, 0) << attack.out;
    // The player the peer made before its garbage arrived, spoke, and left with it.
    std::vector<std::string> aboutMallory;
    for (const SessionEvent& event : atHost) {
        if (event.kind == Kind::Message && multiplayer::getInt32(event.data.data()) == mallory)
            aboutMallory.push_back("message " + event.data.substr(9));
        else if (event.player == mallory)
            aboutMallory.push_back(event.kind == Kind::PlayerCreated ? "created " + event.data : "destroyed");
        else
            EXPECT_TRUE(event.kind == Kind::PlayerCreated && event.data == "Guest") << int(event.kind);
    }
    EXPECT_EQ(aboutMallory, (std::vector<std::string>{"created Mallory", "message hi", "destroyed"}));
    EXPECT_TRUE(atGuest.size() == 1 && atGuest[0].kind == Kind::PlayerCreated) << atGuest.size();
    EXPECT_TRUE(host_->isHost());
    EXPECT_EQ(host_->players().size(), 2u);
}

TEST_F(HostilePeer, ConnectionsInsideHugeAnnouncedRecordsHoldLittleMemory) {
    size_t before = allocatedBytes();
    RunningProcess holder(hostilePeer("hold", port_, std::to_string(kHeldConnections)));
    ASSERT_TRUE(holder.awaitOutputEnding("holding\n", kWaitMillis)) << holder.errorSoFar();
    SessionEvent event;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(host_->nextEvent(event));  // reads what they sent
    size_t held = allocatedBytes() - before;
    EXPECT_LT(held, size_t(kHeldConnections) << 18) << held;  // well under one announced record
    host_.reset();
    ProcessResult released = holder.finish(kWaitMillis);
    EXPECT_EQ(released.out, "holding\nreleased\n") << released.err;
}

}  // namespace
}  // namespace tarsk::test
