// Session discovery datagrams (see discovery.h).
#include "runtime/multiplayer/discovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "runtime/multiplayer/wire_record.h"

namespace tarsk::multiplayer {
namespace {

// A query is exactly these four bytes. An answer is the four bytes of kAnswer followed by its
// payload.
constexpr char kQuery[4] = {'T', 'S', 'Q', '1'};
constexpr char kAnswer[4] = {'T', 'S', 'A', '1'};
// Names in answers are cut to this many bytes, and findSessions sizes its receive buffer from it.
constexpr size_t kLongestName = 1024;
// Answers from this machine are listed at this host-order address.
constexpr uint32_t kLoopbackHost = 0x7F000001;

void stayOnTheLocalNetwork(int socket) {
    int hops = 1;
    setsockopt(socket, IPPROTO_IP, IP_TTL, &hops, sizeof hops);
}

// The caller must pass an AF_INET address. Its IPv4 address is returned in host byte order.
uint32_t hostOrder(const sockaddr* address) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// Calls `visit` with each IPv4 interface of this machine that is up.
template <typename Visit>
void forEachInterface(Visit visit) {
    ifaddrs* interfaces = nullptr;
    // When the interface list can't be read, no interface is visited. localBroadcastAddresses then
    // holds only the loopback broadcast, and findSessions has no own addresses.
    if (getifaddrs(&interfaces) != 0) return;
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next)
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP)) visit(*entry);
    freeifaddrs(interfaces);
}

// True for an address of this machine: the loopback network or an interface's own.
bool isOwnAddress(uint32_t address, const std::vector<uint32_t>& interfaceAddresses) {
    return (address >> 24) == 127 ||
           std::find(interfaceAddresses.begin(), interfaceAddresses.end(), address) != interfaceAddresses.end();
}

}  // namespace

std::vector<uint32_t> localBroadcastAddresses() {
    std::vector<uint32_t> addresses = {kLoopbackBroadcast};
    forEachInterface([&](const ifaddrs& entry) {
        // Loopback interfaces are skipped because kLoopbackBroadcast already searches them. An
        // interface without a broadcast address can't be searched by broadcast.
        if ((entry.ifa_flags & IFF_LOOPBACK) || !(entry.ifa_flags & IFF_BROADCAST) || !entry.ifa_broadaddr) return;
        uint32_t broadcast = hostOrder(entry.ifa_broadaddr);
        // Two interfaces on one network share a broadcast address, so that network gets only one
        // query.
        if (std::find(addresses.begin(), addresses.end(), broadcast) == addresses.end()) addresses.push_back(broadcast);
    });
    return addresses;
}

int openResponder(uint16_t port) {
    int socket = boundSocket(SOCK_DGRAM, port);
    // On failure -1 comes back from boundSocket unchanged, and no time to live is set.
    if (socket >= 0) stayOnTheLocalNetwork(socket);
    return socket;
}

void answerQueries(int responder, const std::string& sessionName, uint16_t sessionPort) {
    // 64 bytes is more than a valid query needs. A longer datagram is cut to 64 and then fails the
    // length check.
    char query[64];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t got;
    // The responder is non-blocking, so the loop ends when recvfrom finds nothing waiting. Each
    // pass handles one datagram.
    while ((got = recvfrom(responder, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length)) >= 0) {
        // recvfrom overwrote length with the sender's size, so it is reset before the next call.
        length = sizeof from;
        if (got != sizeof kQuery || std::memcmp(query, kQuery, sizeof kQuery) != 0) continue;
        std::string answer(kAnswer, sizeof kAnswer);
        // The answer payload is the session port as an int32, then the name cut to kLongestName.
        answer.append(PayloadWriter().int32(sessionPort).text(sessionName.substr(0, kLongestName)).bytes());
        sendto(responder, answer.data(), answer.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
}

std::vector<FoundSession> findSessions(const std::vector<uint32_t>& addresses, uint16_t port, int waitMillis) {
    std::vector<FoundSession> found;
    // Each round uses a fresh socket on a system-chosen port, and the answers come back to it.
    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return found;
    int on = 1;
    // Without SO_BROADCAST, sendto to a broadcast address would be refused.
    setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    stayOnTheLocalNetwork(socket);
    std::vector<uint32_t> ownAddresses;
    // The address of every interface that is up, loopback included, so answers from this machine
    // can be recognised.
    forEachInterface([&](const ifaddrs& entry) { ownAddresses.push_back(hostOrder(entry.ifa_addr)); });
    for (uint32_t address : addresses) {
        sockaddr_in target = socketAddress(address, port);
        sendto(socket, kQuery, sizeof kQuery, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&target), sizeof target);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
    for (;;) {
        // Each wait gets what is left of the one deadline, so collection lasts about waitMillis
        // however many answers arrive.
        int left = remainingMillis(deadline);
        pollfd entry{socket, POLLIN, 0};
        // A time-out or a poll error ends collection with what has been found so far.
        if (left == 0 || poll(&entry, 1, left) != 1) break;
        // Room for the magic, 8 more bytes and the longest name. A longer answer is cut and then
        // fails the payload checks.
        char answer[sizeof kAnswer + 8 + kLongestName];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t got = recvfrom(socket, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < ssize_t(sizeof kAnswer) || std::memcmp(answer, kAnswer, sizeof kAnswer) != 0) continue;
        PayloadReader payload(std::string_view(answer + sizeof kAnswer, size_t(got) - sizeof kAnswer));
        int32_t sessionPort;
        FoundSession session;
        // The answer must hold exactly a port in 1..65535 and a name. Anything else, leftover
        // bytes included, is ignored.
        if (!payload.int32(sessionPort) || sessionPort < 1 || sessionPort > 65535 || !payload.text(session.name) ||
            !payload.atEnd())
            continue;
        uint32_t address = ntohl(from.sin_addr.s_addr);
        // A local session answers from each of this machine's addresses. Mapping them all to
        // kLoopbackHost lets the duplicate check below keep one entry.
        session.host = {isOwnAddress(address, ownAddresses) ? kLoopbackHost : address, uint16_t(sessionPort)};
        // Duplicates match on name, address and port together. Two sessions with the same name on
        // different hosts are both kept.
        bool known = std::any_of(found.begin(), found.end(), [&](const FoundSession& other) {
            return other.name == session.name && other.host.address == session.host.address &&
                   other.host.port == session.host.port;
        });
        if (!known) found.push_back(std::move(session));
    }
    close(socket);
    return found;
}

}  // namespace tarsk::multiplayer
