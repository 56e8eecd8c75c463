// Message round trips through two sessions on loopback against a raw TCP ping-pong of the
// same sizes (a 4-byte length, then the bytes), and one-way session throughput.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "runtime/multiplayer/session.h"

using namespace tarsk::multiplayer;

namespace {

constexpr uint16_t kPort = 24791;

std::string netMessage(int32_t from, int32_t to, size_t size) {
    std::string message(9 + size, 'm');
    putInt32(message.data(), from);
    putInt32(message.data() + 4, to);
    message[8] = 1;
    return message;
}

void awaitMessage(Session& session) {
    SessionEvent event;
    while (!session.nextEvent(event) || event.kind != SessionEvent::Kind::Message) {
    }
}

struct SessionPair {
    std::unique_ptr<Session> host = Session::host("bench", kPort);
    std::unique_ptr<Session> guest = Session::join("bench", {0x7F000001, kPort}, 5000);
    int32_t hostPlayer = host->createPlayer("host");
    int32_t guestPlayer = guest->createPlayer("guest");
    SessionPair() {
        while (guest->players().size() < 2 || host->players().size() < 2) {
        }
    }
};

void SessionRoundTrip(benchmark::State& state) {
    SessionPair pair;
    size_t size = size_t(state.range(0));
    std::string ping = netMessage(pair.hostPlayer, pair.guestPlayer, size);
    std::string pong = netMessage(pair.guestPlayer, pair.hostPlayer, size);
    for (auto _ : state) {
        pair.host->send(ping, pair.hostPlayer, pair.guestPlayer, true);
        awaitMessage(*pair.guest);
        pair.guest->send(pong, pair.guestPlayer, pair.hostPlayer, true);
        awaitMessage(*pair.host);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * size));
}

void SessionThroughput(benchmark::State& state) {
    SessionPair pair;
    size_t size = size_t(state.range(0));
    std::string message = netMessage(pair.hostPlayer, pair.guestPlayer, size);
    constexpr int kBatch = 64;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) pair.host->send(message, pair.hostPlayer, pair.guestPlayer, true);
        for (int i = 0; i < kBatch; ++i) awaitMessage(*pair.guest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(size));
}

void exchange(int from, int to, std::string& buffer, size_t size) {
    char length[4];
    putInt32(length, int32_t(size));
    send(from, length, 4, MSG_NOSIGNAL);
    send(from, buffer.data(), size, MSG_NOSIGNAL);
    size_t got = 0;
    while (got < 4) got += size_t(recv(to, length + got, 4 - got, 0));
    size_t expected = size_t(getInt32(length));
    got = 0;
    while (got < expected) got += size_t(recv(to, buffer.data() + got, expected - got, 0));
}

void RawTcpRoundTrip(benchmark::State& state) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int server = accept(listener, nullptr, nullptr);
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    size_t size = size_t(state.range(0));
    std::string buffer(size, 'm');
    for (auto _ : state) {
        exchange(client, server, buffer, size);
        exchange(server, client, buffer, size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * size));
    close(client);
    close(server);
    close(listener);
}

}  // namespace

BENCHMARK(RawTcpRoundTrip)->Arg(0)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(SessionRoundTrip)->Arg(0)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(SessionThroughput)->Arg(1024)->Arg(65536)->UseRealTime();

BENCHMARK_MAIN();
