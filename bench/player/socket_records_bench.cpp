// The helper library's sockets on the loopback: how long a record takes from
// Socket_SendData until the receiving side's status entry shows it and GetNextSocketRecord
// has taken it (the transport's share of voice latency), and what a status look-up costs.
//
//   build/bin/kestrova_socket_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "kestrova.h"
#include "tests/kestrova_lib/low_bank.h"
#include "tests/support/free_port.h"

namespace {

using tarsk::test::LowBank;

struct Link {
    LowBank status{5000}, readBank{1032}, recordBank{131072};
    int32_t listener = 0, out = 0, in = 0;

    uint8_t byteOf(int32_t socket, int offset) { return status.bytes()[Sock_Register_Find_Offset(socket) + offset]; }

    Link() {
        setenv("KESTROVA_LISTEN", ("127.0.0.1:" + std::to_string(tarsk::test::freePort())).c_str(), 1);
        WSABank(status.handle());
        Socket_CreateWindow();
        listener = Make_Socket("", 1080, 1, 0, 0);
        Socket_Listen(listener, 0);
        out = Make_Socket("127.0.0.1", 1081, 0, 1, 1080);
        Socket_Listen(out, 1);
        while (byteOf(listener, 4) != 1) {
        }
        in = status.intAt(uint32_t(Sock_Register_Find_Offset(listener)) + 8);
        Socket_DefineReadBank(in, readBank.handle());
        Socket_DefineReadBank(out, readBank.handle());
    }
    ~Link() { WSA_Cleanup(); }
};

void RecordOneWay(benchmark::State& state) {
    Link link;
    LowBank record(uint32_t(state.range(0)));
    record.bytes()[4] = 12;
    for (auto _ : state) {
        Socket_SendData(link.out, record.handle(), 0, int32_t(record.size()));
        while (link.byteOf(link.in, 7) != 1) {
        }
        benchmark::DoNotOptimize(GetNextSocketRecord(link.in, link.recordBank.handle()));
        link.status.bytes()[Sock_Register_Find_Offset(link.in) + 7] = 0;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(RecordOneWay)->Arg(5)->Arg(1024)->Arg(16384)->Arg(131068)->UseRealTime();

void StatusLookUp(benchmark::State& state) {
    Link link;
    for (auto _ : state) benchmark::DoNotOptimize(Sock_Register_Find_Offset(link.in));
}
BENCHMARK(StatusLookUp);

}  // namespace

BENCHMARK_MAIN();
