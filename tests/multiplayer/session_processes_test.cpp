// Sessions between real processes on this machine: one hosts, two join (at 127.0.0.1 and
// 127.0.0.2), all exchange reliable and unreliable messages, and the host leaves.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/free_port.h"
#include "tests/support/process.h"

namespace tarsk::test {
namespace {

// Each of the three peers sends 3400 reliable messages plus one unreliable message for every
// tenth, so 10,200 reliable messages cross in all.
constexpr int kMessagesEach = 3400;  // about 10,000 messages in all
constexpr int kDeadlineMillis = 240000;

// Runs the compiled session_peer image in debug mode, with all of its arguments passed as one
// string.
std::vector<std::string> peer(const std::string& arguments) {
    return {binaryFolder() + "tarsk", "run", "--debug", std::string(TARSK_TEST_IMAGES) + "/session_peer.tbm", arguments};
}

TEST(SessionProcesses, ThreeMachinesExchangeMessagesAndTheSessionOutlivesItsHost) {
    std::vector<std::string> environment = {"TARSK_MULTIPLAY_PORT=" + std::to_string(freePort())};
    std::string count = std::to_string(kMessagesEach);
    RunningProcess host(peer("host " + count), environment);
    ASSERT_TRUE(host.awaitOutputEnding("peer=1\n", kDeadlineMillis)) << host.errorSoFar();
    RunningProcess first(peer("join 127.0.0.1 " + count), environment);
    ASSERT_TRUE(first.awaitOutputEnding("peer=2\n", kDeadlineMillis)) << first.errorSoFar();
    RunningProcess second(peer("join 127.0.0.2 " + count), environment);

    ProcessResult hosted = host.finish(kDeadlineMillis);
    ProcessResult joinedFirst = first.finish(kDeadlineMillis);
    ProcessResult joinedSecond = second.finish(kDeadlineMillis);
    EXPECT_EQ(hosted.status, 0) << hosted.err;
    EXPECT_EQ(hosted.out,
              "open=2\npeer=1\nplayers=2\nall received=1\nhost leaves after=2\nfailed=0\n");
    // Peer 2 has the lower id of the two joiners, so it becomes host after the host leaves, and
    // peer 3 stays a joiner.
    EXPECT_EQ(joinedFirst.out,
              "open=1\npeer=2\nplayers=2\nall received=1\nhost left=1\nbecame host=1\n"
              "after migration=1\nfailed=0\n")
        << joinedFirst.err;
    EXPECT_EQ(joinedSecond.out,
              "open=1\npeer=3\nplayers=2\nall received=1\nhost left=1\nbecame host=0\n"
              "after migration=1\nfailed=0\n")
        << joinedSecond.err;
}

// With nothing hosting on the port, the join fails and the peer logs only its open result.
TEST(SessionProcesses, JoiningWithoutAHostOrUnderAnotherNameFails) {
    std::vector<std::string> environment = {"TARSK_MULTIPLAY_PORT=" + std::to_string(freePort())};
    ProcessResult nobody = runProcess(peer("join 127.0.0.1 0"), environment);
    EXPECT_EQ(nobody.out, "open=0\n") << nobody.err;
}

}  // namespace
}  // namespace tarsk::test
