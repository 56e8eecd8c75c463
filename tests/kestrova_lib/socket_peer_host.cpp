// A small program serving friends' connections through the helper library as the player
// does, for the Python peer test: it listens where KESTROVA_LISTEN says, takes each
// waiting connection with its own read and record banks, polls the status bank once per
// frame, sends every record it receives back unchanged, and closes lost connections.
// It prints "listening", then "accepted S", "record S TYPE LENGTH" and "lost S" lines,
// and ends (closing everything) when its standard input ends.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

#include "kestrova.h"
#include "tests/kestrova_lib/low_bank.h"

using tarsk::test::LowBank;

namespace {

struct Peer {
    std::unique_ptr<LowBank> readBank = std::make_unique<LowBank>(1032);
    std::unique_ptr<LowBank> recordBank = std::make_unique<LowBank>(131072);
};

bool inputEnded() {
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) return false;
    char c;
    return read(0, &c, 1) <= 0;
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    LowBank status(5000);
    if (!WSABank(status.handle()) || !Socket_CreateWindow()) return 1;
    int32_t listener = Make_Socket("", 1080, 1, 0, 0);
    if (!listener || !Socket_Listen(listener, 0)) return 1;
    std::printf("listening\n");
    std::map<int32_t, Peer> peers;
    uint8_t* bytes = status.bytes();
    while (!inputEnded()) {
        int32_t at = Sock_Register_Find_Offset(listener);
        if (bytes[at + 4] == 1) {
            bytes[at + 4] = 0;
            int32_t socket = status.intAt(uint32_t(at) + 8);
            Peer& peer = peers[socket];
            Socket_DefineReadBank(socket, peer.readBank->handle());
            std::printf("accepted %d\n", socket);
        }
        for (auto it = peers.begin(); it != peers.end();) {
            auto& [socket, peer] = *it;
            int32_t entry = Sock_Register_Find_Offset(socket);
            if (bytes[entry + 5] == 255) {
                std::printf("lost %d\n", socket);
                Close_Socket(socket);
                FreeSocketRecords(socket);
                it = peers.erase(it);
                continue;
            }
            if (bytes[entry + 7] == 1) {
                int32_t length = GetNextSocketRecord(socket, peer.recordBank->handle());
                bytes[entry + 7] = 0;
                if (length > 0) {
                    std::printf("record %d %d %d\n", socket, peer.recordBank->bytes()[8], length);
                    Socket_SendData(socket, peer.recordBank->handle(), 4, length);
                }
            }
            ++it;
        }
        usleep(2000);
    }
    for (auto& [socket, peer] : peers) Close_Socket(socket);
    Close_Socket(listener);
    Socket_CloseWindow();
    WSA_Cleanup();
    return 0;
}
