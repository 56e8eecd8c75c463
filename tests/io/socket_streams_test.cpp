// TCP and UDP streams against real loopback peers.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <future>

#include "io_fixture.h"
#include "loopback_peer.h"

namespace tarsk::test {
namespace {

constexpr int32_t kLoopback = 0x7F000001;

// Waits until the peer sees the connection end, at most one second.
void awaitClose(int connection) {
    // Each poll waits up to 1000 ms. The loop ends on a silent wait, a poll error, or recv
    // returning 0 at an orderly end or a negative value on failure.
    pollfd entry{connection, POLLIN, 0};
    char byte;
    while (poll(&entry, 1, 1000) > 0 && recv(connection, &byte, 1, 0) > 0) {
    }
}

class Sockets : public ::testing::Test {
protected:
    void SetUp() override { _ftcptimeouts(2000, 0); }
    void TearDown() override {
        // Sockets left open by a failed assertion are dropped. Timeouts go back to 10000/0 and 0
        // so that no test's settings reach the next.
        sockets_destroy();
        _ftcptimeouts(10000, 0);
        _fudptimeouts(0);
    }
};

TEST_F(Sockets, DottedAddressesAndHostLookUps) {
    EXPECT_EQ(text(_fdottedip(kLoopback)), "127.0.0.1");
    // All 32 bits set print as four 255 octets, so the int is read as unsigned.
    EXPECT_EQ(text(_fdottedip(-1)), "255.255.255.255");
    EXPECT_EQ(text(_fdottedip(0x0A000102)), "10.0.1.2");
    ASSERT_GE(_fcounthostips(S("localhost")), 1);
    EXPECT_EQ(_fhostip(1), kLoopback);
    EXPECT_EQ(_fcounthostips(S("nonexistent.invalid")), 0);
    EXPECT_EQ(errorOf([] { _fhostip(1); }), "Host index out of range");
    EXPECT_EQ(errorOf([] { _fhostip(0); }), "Host index out of range");
}

TEST_F(Sockets, ReadThatCannotCompleteInTimeFailsTheStreamWithWhatArrived) {
    std::promise<void> done;
    LoopbackPeer peer([&](int connection) {
        sendAll(connection, "\x01\x02", 2);
        // The peer holds the connection open for up to 5 s, so the read can only end by timeout,
        // not by close.
        done.get_future().wait_for(std::chrono::seconds(5));
    });
    _ftcptimeouts(200, 0);
    int32_t stream = _fopentcpstream(S("127.0.0.1"), peer.port(), 0);
    ASSERT_NE(stream, 0);
    EXPECT_EQ(_ftcpstreamip(stream), kLoopback);
    EXPECT_EQ(_ftcpstreamport(stream), peer.port());
    // _freadint wants 4 bytes but only 2 arrive. When the 200 ms pass, the stream fails and the
    // two bytes read little-endian as 0x0201 with zero upper bytes.
    EXPECT_EQ(_freadint(stream), 0x0201);
    EXPECT_EQ(_feof(stream), -1);
    EXPECT_EQ(_freadavail(stream), 0);
    _fwriteint(stream, 1);  // does nothing once failed
    EXPECT_EQ(_feof(stream), -1);
    _fclosetcpstream(stream);
    done.set_value();
}

TEST_F(Sockets, ReadLineReceivesInBlocksAndKeepsWhatFollowsItsLine) {
    std::promise<void> done;
    LoopbackPeer peer([&](int connection) {
        // The 17 bytes are "one\r\n" (5), "two\n" (4), the int 7 as 4 little-endian bytes, and
        // "tail" (4). Both CR LF and LF end a line.
        sendAll(connection, "one\r\ntwo\n\x07\x00\x00\x00tail", 17);
        done.get_future().wait_for(std::chrono::seconds(5));
    });
    int32_t stream = _fopentcpstream(S("127.0.0.1"), peer.port(), 0);
    ASSERT_NE(stream, 0);
    EXPECT_EQ(text(_freadline(stream)), "one");
    EXPECT_EQ(text(_freadline(stream)), "two");
    // The 8 bytes left are the int and "tail": _freadline received them in one block and kept what
    // followed its line.
    EXPECT_EQ(_freadavail(stream), 8);
    EXPECT_EQ(_feof(stream), 0);
    EXPECT_EQ(_freadint(stream), 7);
    // The short timeout ends the unterminated "tail" line quickly.
    _ftcptimeouts(100, 0);
    EXPECT_EQ(text(_freadline(stream)), "tail");  // ended by the timeout, which fails the stream
    EXPECT_EQ(_feof(stream), -1);
    done.set_value();
}

// A peer sending a byte now and then cannot keep a line open past the read timeout.
TEST_F(Sockets, ReadLineTimeoutBoundsTheWholeLine) {
    std::atomic<bool> stop{false};
    LoopbackPeer peer([&](int connection) {
        // One "x" every 50 ms, up to 100 times (5 s). stop ends this early, so the peer's
        // destructor does not wait out the full span.
        for (int i = 0; i < 100 && !stop; ++i) {
            sendAll(connection, "x", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    int32_t stream = _fopentcpstream(S("127.0.0.1"), peer.port(), 0);
    ASSERT_NE(stream, 0);
    _ftcptimeouts(300, 0);
    auto start = std::chrono::steady_clock::now();
    std::string line = text(_freadline(stream));
    auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    // With a 300 ms bound the line ends well before 2 s. At one byte per 50 ms it still holds at
    // least two x's.
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_GE(line.size(), 2u);
    EXPECT_EQ(line.find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(_feof(stream), -1);
}

// Negative timeouts mean no wait (a wait of -1 would be for ever).
TEST_F(Sockets, NegativeTimeoutsAreTakenAsZero) {
    int32_t server = _fcreatetcpserver(freePort());
    ASSERT_NE(server, 0);
    // The accept must return 0 immediately instead of waiting for ever.
    _ftcptimeouts(-1, -1);
    EXPECT_EQ(_faccepttcpstream(server), 0);
    _fudptimeouts(-5);
    int32_t udp = _fcreateudpstream(0);
    // No datagram has been sent, so the receive returns 0 without waiting.
    EXPECT_EQ(_frecvudpmsg(udp), 0);
}

TEST_F(Sockets, PeerThatClosesGivesEndOfFileAndWritesNeverRaiseSigpipe) {
    // The peer sends 42 and returns, after which LoopbackPeer closes the connection.
    LoopbackPeer peer([](int connection) { sendAll(connection, "\x2A\x00\x00\x00", 4); });
    int32_t stream = _fopentcpstream(S("localhost"), peer.port(), 0);
    ASSERT_NE(stream, 0);
    EXPECT_EQ(_freadint(stream), 42);
    // Once the peer is gone, writes fail the stream instead of killing the process.
    int32_t bank = _fcreatebank(65536);
    int32_t written = 65536;
    // Up to 100 writes of 64 KiB are made until one returns 0. Early writes may still succeed
    // before the closed peer makes them fail. The process surviving shows no SIGPIPE was raised.
    for (int i = 0; i < 100 && written != 0; ++i) written = _fwritebytes(bank, stream, 0, 65536);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(_feof(stream), -1);
    // A failed stream reads 0 without blocking.
    EXPECT_EQ(_freadint(stream), 0);
    bank_destroy();
}

TEST_F(Sockets, EndOfFileAfterAnOrderlyClose) {
    LoopbackPeer peer([](int) {});
    int32_t stream = _fopentcpstream(S("127.0.0.1"), peer.port(), 0);
    ASSERT_NE(stream, 0);
    // The close reaches the stream only after some delay, so _feof is polled up to 100 times, 10
    // ms apart.
    for (int i = 0; i < 100 && _feof(stream) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(_feof(stream), 1);
    EXPECT_EQ(_freadavail(stream), 0);
    EXPECT_EQ(_freadbyte(stream), 0);
}

TEST_F(Sockets, PeerThatResetsFailsTheStream) {
    LoopbackPeer peer([](int connection) {
        // A linger of {1, 0} makes close reset the connection, so the stream fails (-1) rather
        // than ending (1).
        linger abort{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    });
    int32_t stream = _fopentcpstream(S("127.0.0.1"), peer.port(), 0);
    ASSERT_NE(stream, 0);
    EXPECT_EQ(_freadint(stream), 0);
    EXPECT_EQ(_feof(stream), -1);
}

TEST_F(Sockets, ServersAcceptWithinTheirTimeout) {
    // freePort gives a port nobody listens on, so opening the stream returns 0.
    EXPECT_EQ(_fopentcpstream(S("127.0.0.1"), freePort(), 0), 0);  // nobody listens
    int port = freePort();
    int32_t server = _fcreatetcpserver(port);
    ASSERT_NE(server, 0);
    EXPECT_EQ(_fcreatetcpserver(port), 0);  // taken
    EXPECT_EQ(_faccepttcpstream(server), 0);  // nobody is connecting: no wait

    // The client connects only after 50 ms, so the accept must wait within its 3000 ms. It sends
    // "ping" with no line end and stays until the server side closes.
    auto client = std::async(std::launch::async, [port] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int s = connectTo(port);
        sendAll(s, "ping", 4);
        awaitClose(s);
        close(s);
    });
    _ftcptimeouts(2000, 3000);
    int32_t stream = _faccepttcpstream(server);
    ASSERT_NE(stream, 0);
    EXPECT_EQ(_ftcpstreamip(stream), kLoopback);
    EXPECT_NE(_ftcpstreamport(stream), 0);
    EXPECT_EQ(text(_freadline(stream)), "ping");  // then the line ends with the stream's failure
    _fclosetcpserver(server);  // closes the accepted stream too
    EXPECT_EQ(errorOf([&] { _fclosetcpstream(stream); }), "TCP Stream does not exist");
    EXPECT_EQ(errorOf([&] { _faccepttcpstream(server); }), "TCP Server does not exist");
    // get() waits for the client, whose awaitClose returns once the server's close reaches it.
    client.get();
}

TEST_F(Sockets, UdpCollectsOneDatagramAndHoldsTheLastOneReceived) {
    int32_t a = _fcreateudpstream(0);
    int32_t b = _fcreateudpstream(0);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // A stream bound with port 0 reports IP 0 but a real port. Before any message arrives,
    // _fudpmsgport equals the stream's own port.
    EXPECT_EQ(_fudpstreamip(a), 0);
    EXPECT_NE(_fudpstreamport(a), 0);
    EXPECT_EQ(_fudpmsgport(a), _fudpstreamport(a));
    EXPECT_EQ(_frecvudpmsg(b), 0);  // nothing sent yet, no wait
    // An empty UDP stream reads as ended (1), not failed.
    EXPECT_EQ(_feof(b), 1);

    _fudptimeouts(2000);
    // Writes collect in the outgoing message, and _fsendudpmsg sends both ints as one 8-byte
    // datagram.
    _fwriteint(a, 1);
    _fwriteint(a, 2);
    _fsendudpmsg(a, kLoopback, _fudpstreamport(b));
    EXPECT_EQ(_frecvudpmsg(b), kLoopback);
    EXPECT_EQ(_fudpmsgip(b), kLoopback);
    EXPECT_EQ(_fudpmsgport(b), _fudpstreamport(a));
    EXPECT_EQ(_freadavail(b), 8);
    EXPECT_EQ(_freadint(b), 1);
    EXPECT_EQ(_feof(b), 0);
    EXPECT_EQ(_freadint(b), 2);
    // Both ints are consumed, so the message is at its end and further reads give 0.
    EXPECT_EQ(_feof(b), 1);
    EXPECT_EQ(_freadint(b), 0);

    _fsendudpmsg(a, kLoopback, _fudpstreamport(b));  // the message was cleared: zero bytes
    EXPECT_EQ(_frecvudpmsg(b), kLoopback);
    EXPECT_EQ(_freadavail(b), 0);
    EXPECT_EQ(_feof(b), 1);

    // Port 0 sends to the stream's own port.
    _fwritebyte(b, 9);
    _fsendudpmsg(b, kLoopback, 0);
    EXPECT_EQ(_frecvudpmsg(b), kLoopback);
    EXPECT_EQ(_freadbyte(b), 9);

    _fcloseudpstream(a);
    EXPECT_EQ(errorOf([&] { _fcloseudpstream(a); }), "UDP Stream does not exist");
    EXPECT_EQ(errorOf([&] { _freadint(a); }), "Stream does not exist");
}

TEST_F(Sockets, UdpMessageTooLongForADatagramIsDroppedAndTheStreamStaysUsable) {
    int32_t a = _fcreateudpstream(0);
    int32_t b = _fcreateudpstream(0);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_EQ(_freadint(b), 0);  // nothing received yet: no bytes to copy
    _fudptimeouts(2000);
    // 17500 ints make 70000 bytes, above the 65507-byte limit for an IPv4 UDP payload. The send
    // drops them, yet _feof(a) stays 1, not -1.
    for (int i = 0; i < 70000 / 4; ++i) _fwriteint(a, i);
    _fsendudpmsg(a, kLoopback, _fudpstreamport(b));
    EXPECT_EQ(_feof(a), 1);

    _fwriteint(a, 5);
    _fsendudpmsg(a, kLoopback, _fudpstreamport(b));
    EXPECT_EQ(_frecvudpmsg(b), kLoopback);
    // Only the new 4 bytes arrive, so the dropped message was also cleared from a.
    EXPECT_EQ(_freadavail(b), 4);
    EXPECT_EQ(_freadint(b), 5);
    _fwritebyte(b, 6);
    _fsendudpmsg(b, kLoopback, _fudpstreamport(a));
    EXPECT_EQ(_frecvudpmsg(a), kLoopback);
    EXPECT_EQ(_freadbyte(a), 6);

    _fsendudpmsg(a, kLoopback, _fudpstreamport(b));  // an empty datagram: nothing to copy
    EXPECT_EQ(_frecvudpmsg(b), kLoopback);
    EXPECT_EQ(_freadint(b), 0);
}

// Ports outside 0..65535 would wrap to other ports.
TEST_F(Sockets, PortsOutsideTheirRangeAreRefused) {
    int port = freePort();
    int32_t server = _fcreatetcpserver(port);
    ASSERT_NE(server, 0);
    // Taken modulo 65536, port + 65536 would be the listening port and could connect; 0 shows it
    // is refused. So is a negative third argument.
    EXPECT_EQ(_fopentcpstream(S("127.0.0.1"), port + 65536, 0), 0);
    EXPECT_EQ(_fopentcpstream(S("127.0.0.1"), port, -1), 0);
    EXPECT_EQ(_fcreatetcpserver(freePort() + 65536), 0);
    EXPECT_EQ(_fcreatetcpserver(-1), 0);
    EXPECT_EQ(_fcreateudpstream(freePort() - 65536), 0);

    int32_t a = _fcreateudpstream(0);
    int32_t b = _fcreateudpstream(0);
    _fwritebyte(a, 1);
    // A destination port out of range fails the sending stream (-1), and b receives nothing.
    _fsendudpmsg(a, kLoopback, _fudpstreamport(b) + 65536);
    EXPECT_EQ(_feof(a), -1);
    EXPECT_EQ(_frecvudpmsg(b), 0);
}

}  // namespace
}  // namespace tarsk::test
