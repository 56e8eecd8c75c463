// Message round trips and one-way throughput through two sessions on loopback, against a
// raw TCP connection carrying the same sizes (a 4-byte length and the bytes, one write).
// Besides wall time, each reports the CPU time of all the process's threads and the
// context switches per iteration, which stay meaningful on a loaded machine.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "runtime/multiplayer/session.h"

using namespace tarsk::multiplayer;

namespace {

// Every SessionPair hosts on this fixed port, so only one pair may exist at a time; each
// benchmark's pair ends with its function.
constexpr uint16_t kPort = 24791;
constexpr int kBatch = 64;  // messages per throughput step

// Process-wide CPU time and context switches from construction to report.
class ProcessCost {
public:
    ProcessCost() { getrusage(RUSAGE_SELF, &start_); }
    // RUSAGE_SELF covers all threads of the process, so the receiver thread and any session
    // threads count too. Both counters are averaged per iteration.
    void report(benchmark::State& state) const {
        rusage end;
        getrusage(RUSAGE_SELF, &end);
        auto micros = [](const timeval& time) { return double(time.tv_sec) * 1e6 + double(time.tv_usec); };
        // Microseconds of user plus system time spent since construction.
        double cpu = micros(end.ru_utime) + micros(end.ru_stime) - micros(start_.ru_utime) - micros(start_.ru_stime);
        // Voluntary and involuntary switches are added together.
        double switches = double(end.ru_nvcsw + end.ru_nivcsw - start_.ru_nvcsw - start_.ru_nivcsw);
        state.counters["cpu_us"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
        state.counters["switches"] = benchmark::Counter(switches, benchmark::Counter::kAvgIterations);
    }

private:
    rusage start_;
};

// Builds a 9-byte header (sender at bytes 0–3, receiver at 4–7, and 1 at byte 8) followed by size
// bytes of 'm'. A size of 1024 gives 1,033 bytes.
std::string netMessage(int32_t from, int32_t to, size_t size) {
    std::string message(9 + size, 'm');
    putInt32(message.data(), from);
    putInt32(message.data() + 4, to);
    message[8] = 1;
    return message;
}

// Spins without sleeping, dropping any other event, until one message event comes; the spinning
// counts in cpu_us.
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
        // Spins until both sides see both players, so the timed loop never starts before the
        // session is set up.
        while (guest->players().size() < 2 || host->players().size() < 2) {
        }
    }
};

void SessionRoundTrip(benchmark::State& state) {
    SessionPair pair;
    // The payload size: 0, 1024 or 65536 from the registered arguments.
    size_t size = size_t(state.range(0));
    std::string ping = netMessage(pair.hostPlayer, pair.guestPlayer, size);
    std::string pong = netMessage(pair.guestPlayer, pair.hostPlayer, size);
    ProcessCost cost;
    for (auto _ : state) {
        pair.host->send(ping, pair.hostPlayer, pair.guestPlayer, true);
        awaitMessage(*pair.guest);
        pair.guest->send(pong, pair.guestPlayer, pair.hostPlayer, true);
        awaitMessage(*pair.host);
    }
    cost.report(state);
    // Counts the payloads of ping and pong, 2 × size, but not their 9-byte headers.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * size));
}

void SessionThroughput(benchmark::State& state) {
    SessionPair pair;
    size_t size = size_t(state.range(0));
    std::string message = netMessage(pair.hostPlayer, pair.guestPlayer, size);
    ProcessCost cost;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) pair.host->send(message, pair.hostPlayer, pair.guestPlayer, true);
        // The whole batch is sent before any is read, so the guest may hold several messages when
        // the waits begin.
        for (int i = 0; i < kBatch; ++i) awaitMessage(*pair.guest);
    }
    cost.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(size));
}

// A connected pair of blocking loopback sockets with Nagle off.
struct RawPair {
    int client = -1, server = -1;
    // Binding to port 0 lets the system pick a free port, which getsockname reads back for the
    // connect. The listen queue lets connect finish before accept on the same thread.
    RawPair() {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        client = socket(AF_INET, SOCK_STREAM, 0);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        server = accept(listener, nullptr, nullptr);
        // The listener is needed only for this one connection.
        close(listener);
        int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~RawPair() {
        close(client);
        close(server);
    }
};

// Writes the payload length, the buffer size less 4, into the first four bytes. It then loops
// because send may take only part of the buffer.
void sendFramed(int socket, std::string& framed) {
    putInt32(framed.data(), int32_t(framed.size() - 4));
    for (size_t sent = 0; sent < framed.size();)
        sent += size_t(send(socket, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL));
}

// Loops over partial reads. A return of 0 means the other end closed and a negative one means an
// error; both give false.
bool receiveExactly(int socket, char* into, size_t size) {
    for (size_t got = 0; got < size;) {
        ssize_t part = recv(socket, into + got, size - got, 0);
        if (part <= 0) return false;
        got += size_t(part);
    }
    return true;
}

// False once the other end has closed.
bool receiveFramed(int socket, std::string& buffer) {
    char length[4];
    // buffer must hold at least the announced length; the callers size it to the payload size.
    return receiveExactly(socket, length, 4) && receiveExactly(socket, buffer.data(), size_t(getInt32(length)));
}

void RawTcpRoundTrip(benchmark::State& state) {
    RawPair pair;
    size_t size = size_t(state.range(0));
    std::string framed(4 + size, 'm'), buffer(size, '\0');
    ProcessCost cost;
    // Both ends run on this thread, with one message each way per iteration.
    for (auto _ : state) {
        sendFramed(pair.client, framed);
        receiveFramed(pair.server, buffer);
        sendFramed(pair.server, framed);
        receiveFramed(pair.client, buffer);
    }
    cost.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * size));
}

void RawTcpThroughput(benchmark::State& state) {
    RawPair pair;
    size_t size = size_t(state.range(0));
    std::string framed(4 + size, 'm');
    std::atomic<int64_t> received{0};
    std::thread receiver([&] {  // reads big blocks and counts the whole messages in them
        std::string block(1 << 18, '\0');
        size_t frameLeft = 0;  // bytes of the current message still to come
        char length[4];
        size_t lengthHave = 0;
        for (;;) {
            ssize_t got = recv(pair.server, block.data(), block.size(), 0);
            if (got <= 0) return;
            for (size_t at = 0; at < size_t(got);) {
                // With frameLeft at 0, the next byte belongs to a length. After the fourth byte,
                // the length becomes the count of payload bytes to skip.
                if (frameLeft == 0) {
                    length[lengthHave++] = block[at++];
                    if (lengthHave < 4) continue;
                    lengthHave = 0;
                    frameLeft = size_t(getInt32(length));
                } else {
                    // Skips as much payload as this block holds; a 1,028-byte frame split across
                    // two blocks is finished in the second.
                    size_t take = std::min(frameLeft, size_t(got) - at);
                    at += take;
                    frameLeft -= take;
                }
                // Reached only after a complete length or a payload piece. A message counts once
                // its payload is fully skipped, and the release pairs with the sender's acquire
                // load.
                if (frameLeft == 0 && lengthHave == 0) received.fetch_add(1, std::memory_order_release);
            }
        }
    });
    int64_t sent = 0;
    ProcessCost cost;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) sendFramed(pair.client, framed);
        // sent runs over all iterations, and the loop spins until the receiver has counted every
        // message sent so far.
        sent += kBatch;
        while (received.load(std::memory_order_acquire) < sent) {
        }
    }
    cost.report(state);
    // Closing the write side makes the receiver's recv return 0, so its thread ends and join
    // returns.
    shutdown(pair.client, SHUT_WR);
    receiver.join();
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(size));
}

}  // namespace

// Real time decides the iteration count, since the work spans threads and the kernel rather than
// only this thread's CPU.
BENCHMARK(RawTcpRoundTrip)->Arg(0)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(SessionRoundTrip)->Arg(0)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(RawTcpThroughput)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(SessionThroughput)->Arg(1024)->Arg(65536)->UseRealTime();

BENCHMARK_MAIN();
