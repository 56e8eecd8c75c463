// What a session holds for other machines stays bounded: a stranger's Introduce, a large
// first record or silence after connecting drop the connection without harming later joins;
// a joined machine's names and players have limits; a join listing machines that never
// answer still ends within its time.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/multiplayer/session.h"
#include "tests/support/free_port.h"

namespace tarsk::test {
namespace {

using namespace multiplayer;

// Upper bound for every wait here; a passing test returns well before it.
constexpr int kWaitMillis = 20000;

// True when the peer closes the connection within the wait.
bool closedByPeer(int socket) {
    // Returns true once recv gives 0 or an error, and false if poll times out or fails first; data
    // the host sends before closing is read and discarded.
    pollfd entry{socket, POLLIN, 0};
    char block[4096];
    while (poll(&entry, 1, kWaitMillis) == 1) {
        if (recv(socket, block, sizeof block, 0) <= 0) return true;
    }
    return false;
}

// Reads only while the reader needs more bytes; returns true just for a complete record, and false
// for malformed input or a read failing within the wait. Bytes past the record stay in the reader
// for the next call.
bool readRecord(int socket, RecordReader& reader, Record& record) {
    for (;;) {
        RecordReader::Status status = reader.next(record);
        if (status != RecordReader::Status::NeedMore) return status == RecordReader::Status::Ready;
        std::string received;
        if (!readSome(socket, received, kWaitMillis)) return false;
        reader.feed(received.data(), received.size());
    }
}

std::string record(RecordKind kind, int32_t argument, const std::string& data = {}) {
    std::string bytes;
    appendRecord(bytes, kind, argument, data);
    return bytes;
}

// A greeting as Session::join is expected to send it: Hello with argument 1 and a payload of the
// name text and the int32 9.
std::string hello(const std::string& name) {
    return record(RecordKind::Hello, 1, PayloadWriter().text(name).int32(9).bytes());
}

// Each test starts from a session named "game" hosted directly on a fresh free port.
class SessionLimits : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = freePort();
        session_ = Session::host("game", port_);
        ASSERT_NE(session_, nullptr);
    }
    Endpoint host() const { return {0x7F000001, port_}; }
    // A machine joining by hand: its connection, or -1; `peer` gets its id.
    int joinByHand(int32_t& peer) {
        // The host's answer must be a Welcome, whose argument is taken as the peer id assigned to
        // this connection; on any other outcome the socket is closed and -1 is returned.
        int socket = connectTo(host(), kWaitMillis);
        RecordReader reader;
        Record welcome;
        if (socket < 0 || !writeAll(socket, hello("game"), kWaitMillis) || !readRecord(socket, reader, welcome) ||
            welcome.kind != RecordKind::Welcome) {
            if (socket >= 0) close(socket);
            return -1;
        }
        peer = welcome.argument;
        return socket;
    }
    // Whether a proper machine still joins and its player reaches the host.
    bool stillJoinable() {
        // Watches the host session's own events for the PlayerCreated of Bob's id, skipping any
        // other events, so leftovers from earlier cases do not count.
        auto guest = Session::join("game", host(), kWaitMillis);
        if (!guest) return false;
        int32_t player = guest->createPlayer("Bob");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
        SessionEvent event;
        while (std::chrono::steady_clock::now() < deadline) {
            if (session_->nextEvent(event) && event.kind == SessionEvent::Kind::PlayerCreated && event.player == player)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    uint16_t port_ = 0;
    std::unique_ptr<Session> session_;
};

TEST_F(SessionLimits, StrangersAreDroppedBeforeTheyCostAnything) {
    // A Hello with no data whose length field is then set to 16 << 20, that is 16,777,216 bytes.
    std::string hugeGreeting = record(RecordKind::Hello, 1);
    putInt32(hugeGreeting.data() + 5, 16 << 20);  // announced, never sent
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an Introduce claiming the last peer id", record(RecordKind::Introduce, 0x7FFF, PayloadWriter().int32(9).bytes())},
        {"an Introduce claiming an id never handed out", record(RecordKind::Introduce, 5, PayloadWriter().int32(9).bytes())},
        {"a first record announcing 16 MiB", hugeGreeting},
        {"a session name longer than a name may be", hello(std::string(Session::kMaxNameBytes + 1, 'g'))},
        {"nothing at all", ""},
    };
    // Each case gets a fresh connection; the empty case writes nothing, so the host must close on
    // silence. After each close a normal join must still succeed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int socket = connectTo(host(), kWaitMillis);
        ASSERT_GE(socket, 0);
        ASSERT_TRUE(writeAll(socket, c.bytes, kWaitMillis));
        EXPECT_TRUE(closedByPeer(socket));
        close(socket);
        EXPECT_TRUE(stillJoinable());
    }
}

TEST_F(SessionLimits, AJoinedMachinesNamesAndPlayersHaveLimits) {
    // Builds a Players record: the count, then for each player the id peer << 16 | i and a name of
    // nameBytes 'n's; for peer 2 the first id is 131073.
    auto players = [](int32_t peer, int32_t count, size_t nameBytes) {
        PayloadWriter list;
        list.int32(count);
        for (int32_t i = 1; i <= count; ++i) list.int32(peer << 16 | i).text(std::string(nameBytes, 'n'));
        return record(RecordKind::Players, 0, list.bytes());
    };
    const struct {
        int32_t count;
        size_t nameBytes;
        bool kept;
    } cases[] = {{256, Session::kMaxNameBytes, true}, {1, Session::kMaxNameBytes + 1, false}, {257, 1, false}};
    for (auto [count, nameBytes, kept] : cases) {
        SCOPED_TRACE(std::to_string(count) + " players of " + std::to_string(nameBytes) + " bytes");
        int32_t peer = 0;
        // Each case joins as a new machine by hand, so earlier cases' players do not count toward
        // this one.
        int socket = joinByHand(peer);
        ASSERT_GE(socket, 0);
        ASSERT_TRUE(writeAll(socket, players(peer, count, nameBytes), kWaitMillis));
        if (kept) {
            SessionEvent event;
            int32_t created = 0;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
            // Counts only PlayerCreated events, adding the bool as 0 or 1, until count arrive or
            // the wait ends.
            while (created < count && std::chrono::steady_clock::now() < deadline) {
                if (!session_->nextEvent(event)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else created += event.kind == SessionEvent::Kind::PlayerCreated;
            }
            EXPECT_EQ(created, count);
        } else {
            EXPECT_TRUE(closedByPeer(socket));
        }
        close(socket);
    }
    // A local player's name obeys the same limit: a name one byte too long gets 0 instead of an
    // id.
    EXPECT_EQ(session_->createPlayer(std::string(Session::kMaxNameBytes + 1, 'n')), 0);
    EXPECT_NE(session_->createPlayer(std::string(Session::kMaxNameBytes, 'n')), 0);
}

TEST_F(SessionLimits, AJoinListingMachinesThatNeverAnswerEndsWithinItsTime) {
    // A listener whose queue is full: further connections to it are never answered.
    int silent = listenOn(0);
    ASSERT_GE(silent, 0);
    ASSERT_EQ(listen(silent, 0), 0);
    uint16_t silentPort = boundPort(silent);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) fillers.push_back(connectTo({0x7F000001, silentPort}, 200));

    int fakeHost = listenOn(0);
    ASSERT_GE(fakeHost, 0);
    // The fake host accepts one joiner, reads its greeting and replies with a Welcome listing
    // peers 3 to 14, every one at the silent listener's address and port.
    std::thread answer([&] {
        pollfd entry{fakeHost, POLLIN, 0};
        if (poll(&entry, 1, kWaitMillis) != 1) return;
        int socket = accept(fakeHost, nullptr, nullptr);
        RecordReader reader;
        Record greeting;
        readRecord(socket, reader, greeting);
        PayloadWriter welcome;
        welcome.int32(1).int32(12);
        for (int32_t peer = 3; peer < 15; ++peer) welcome.int32(peer).int32(0x7F000001).int32(silentPort);
        writeAll(socket, record(RecordKind::Welcome, 2, welcome.bytes()), kWaitMillis);
        // Keeps the connection open until the joiner goes away, so the join is not cut short by a
        // close.
        closedByPeer(socket);
        close(socket);
    });
    constexpr int kJoinMillis = 1000;
    auto started = std::chrono::steady_clock::now();
    auto joined = Session::join("game", {0x7F000001, boundPort(fakeHost)}, kJoinMillis);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The join still succeeds although none of the 12 listed machines answers.
    EXPECT_NE(joined, nullptr);
    // Twelve machines each waiting the full 1000 ms would take about 12 s, so staying under 4 s
    // shows the listed machines are not waited for one full join time each.
    EXPECT_LT(took.count(), 4 * kJoinMillis) << "one wait per listed machine";
    // Closing the joined session ends the helper thread's wait for the close.
    joined.reset();
    answer.join();
    for (int socket : fillers)
        if (socket >= 0) close(socket);
    close(silent);
    close(fakeHost);
}

}  // namespace
}  // namespace tarsk::test
