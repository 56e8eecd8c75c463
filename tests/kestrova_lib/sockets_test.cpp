// The sockets group as the player drives it: a status bank polled once per "frame",
// records both ways between a listening and an outgoing socket on the loopback, and the
// record cutter and status entries on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kestrova.h"
#include "sockets/record_cutter.h"
#include "sockets/status_register.h"
#include "tests/kestrova_lib/low_bank.h"
#include "tests/support/free_port.h"
#include "tests/support/waiting.h"

namespace tarsk::test {
namespace {

using namespace kestrova::sockets;

constexpr int kWaitMs = 10000;

// Builds a record as it travels on the wire: a 4-byte header from writeRecordHeader holding the
// whole size, then the type byte at 4 and the payload from 5. For example, "abcdefghi" gives 14
// bytes.
Record wireRecord(uint8_t type, const std::string& payload) {
    Record record(5 + payload.size());
    writeRecordHeader(record.data(), uint32_t(record.size()));
    record[4] = type;
    std::memcpy(record.data() + 5, payload.data(), payload.size());
    return record;
}

// The three records are joined into one 3024-byte stream (14 + 5 + 3005). It is then fed in pieces
// of 1, 3, 4 and 7 bytes and whole, so headers and payloads break at many different points. Every
// split must give back the same three records and leave no partial bytes behind. The empty payload
// still makes a 5-byte record of header and type.
TEST(RecordCutter, CutsRecordsHoweverTheStreamIsSplit) {
    Record stream;
    for (const Record& r : {wireRecord(1, "abcdefghi"), wireRecord(5, ""), wireRecord(11, std::string(3000, 'x'))})
        stream.insert(stream.end(), r.begin(), r.end());
    for (size_t piece : {size_t(1), size_t(3), size_t(4), size_t(7), stream.size()}) {
        RecordCutter cutter;
        std::deque<Record> out;
        // The min keeps the last piece inside the stream for piece sizes that do not divide its
        // length.
        for (size_t at = 0; at < stream.size(); at += piece)
            ASSERT_EQ(cutter.feed(stream.data() + at, std::min(piece, stream.size() - at), out), RecordCutter::Result::Fine);
        ASSERT_EQ(out.size(), 3u) << piece;
        EXPECT_EQ(out[0], wireRecord(1, "abcdefghi"));
        EXPECT_EQ(out[1].size(), 5u);
        EXPECT_EQ(out[2].size(), 3005u);
        EXPECT_EQ(cutter.partialBytes(), 0u);
    }
}

// Each bad header must be refused. Afterwards the cutter must go on refusing, even a valid record,
// with nothing output and nothing held. Length 4 leaves no room for the type byte, and length 0
// for anything. The text "hello" fails the header check.
TEST(RecordCutter, RefusesHeadersThatLieAndKeepsRefusing) {
    auto header = [](uint32_t length) {
        Record h(4);
        writeRecordHeader(h.data(), length);
        return h;
    };
    Record badCheck = header(20);
    // Flipping the lowest bit of byte 3 spoils the check while leaving the length of 20 as it was.
    badCheck[3] ^= 1;
    struct Case { const char* what; Record bytes; };
    for (const Case& c : {Case{"check byte", badCheck}, Case{"shorter than a type", header(4)},
                          Case{"no bytes", header(0)}, Case{"larger than a record bank", header(kLargestRecord + 1)},
                          Case{"plain text", Record{'h', 'e', 'l', 'l', 'o'}}}) {
        RecordCutter cutter;
        std::deque<Record> out;
        EXPECT_EQ(cutter.feed(c.bytes.data(), c.bytes.size(), out), RecordCutter::Result::Refused) << c.what;
        Record good = wireRecord(1, "x");
        EXPECT_EQ(cutter.feed(good.data(), good.size(), out), RecordCutter::Result::Refused) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_EQ(cutter.partialBytes(), 0u) << c.what;
    }
    RecordCutter largest;
    std::deque<Record> out;
    // Exactly kLargestRecord is still accepted: only its header is fed, so the cutter answers Fine
    // and waits for the payload.
    Record h = header(kLargestRecord);
    EXPECT_EQ(largest.feed(h.data(), 4, out), RecordCutter::Result::Fine);
}

// An entry holds the socket as an int at 0, the link byte at 5 and the record flag at 7.
// Republishing an unchanged state keeps whatever the program wrote there, so each change reaches
// the program once.
TEST(StatusEntry, ShowsEachChangeOnceAndKeepsWhatTheProgramWrote) {
    uint8_t entry[kEntrySize] = {};
    EntryState state;
    state.socket = 77;
    state.link = kLinkConnected;
    publishEntry(entry, state);
    int32_t socket;
    std::memcpy(&socket, entry, 4);
    EXPECT_EQ(socket, 77);
    EXPECT_EQ(entry[5], 1);
    entry[5] = 2;  // the program handled it
    publishEntry(entry, state);
    EXPECT_EQ(entry[5], 2);

    state.recordsWaiting = 1;
    state.link = kLinkLost;
    publishEntry(entry, state);
    EXPECT_EQ(entry[7], 1);
    EXPECT_EQ(entry[5], 2) << "the loss waits until the last record is taken";
    entry[7] = 0;
    state.recordsWaiting = 0;
    // With no record left, the same publish now shows the loss as 255.
    publishEntry(entry, state);
    EXPECT_EQ(entry[7], 0);
    EXPECT_EQ(entry[5], 255);
    entry[5] = 0;  // a listening socket's loss is reset by the program
    publishEntry(entry, state);
    EXPECT_EQ(entry[5], 0);
}

// A waiting connection appears as flag byte 4, its socket at 8 and its address at 12. The next one
// is published only after the program clears byte 4, and none appears once all are taken.
TEST(StatusEntry, HandsOverWaitingConnectionsOneAtATime) {
    uint8_t entry[kEntrySize] = {};
    EntryState state;
    state.socket = 1;
    state.waiting = {{5, 0x7F000001}, {6, 0x7F000002}};
    for (auto [socket, address] : {std::pair{5, 0x7F000001u}, std::pair{6, 0x7F000002u}}) {
        publishEntry(entry, state);
        publishEntry(entry, state);  // not taken yet: unchanged
        EXPECT_EQ(entry[4], 1);
        int32_t shownSocket;
        uint32_t shownAddress;
        std::memcpy(&shownSocket, entry + 8, 4);
        std::memcpy(&shownAddress, entry + 12, 4);
        EXPECT_EQ(shownSocket, socket);
        EXPECT_EQ(shownAddress, address);
        entry[4] = 0;
    }
    publishEntry(entry, state);
    EXPECT_EQ(entry[4], 0);
}

// The bank holds two whole entries plus 7 spare bytes, so a third claim gets -1. Publishing slots
// -1 to 3 writes only slots 0 and 1; the spare bytes and the 16 guard bytes keep 0xEE. Byte
// kEntrySize is the low byte of socket 11, which starts slot 1. Zeroing slot 2 touches nothing,
// and a released slot is handed out again.
TEST(StatusRegister, NeverWritesPastTheBank) {
    std::vector<uint8_t> bank(2 * kEntrySize + 7 + 16, 0xEE);
    StatusRegister reg;
    reg.reset(2 * kEntrySize + 7);
    EXPECT_EQ(reg.claim(10), 0);
    EXPECT_EQ(reg.claim(11), 1);
    EXPECT_EQ(reg.claim(12), -1);
    for (int slot : {-1, 0, 1, 2, 3}) reg.publish(bank.data(), 2 * kEntrySize + 7, slot);
    for (size_t i = 2 * kEntrySize; i < bank.size(); ++i) EXPECT_EQ(bank[i], 0xEE) << i;
    EXPECT_EQ(bank[kEntrySize], 11);
    StatusRegister::zero(bank.data(), 2 * kEntrySize + 7, 2);
    EXPECT_EQ(bank[2 * kEntrySize], 0xEE);
    reg.release(0);
    EXPECT_EQ(reg.claim(12), 0);
}

// The program's side: a status bank, the poll thread and a listening socket on the
// loopback, as the player sets them up at start.
class Sockets : public ::testing::Test {
protected:
    void SetUp() override {
        port = freePort();
        listenOn("127.0.0.1");
        ASSERT_EQ(WSABank(status.handle()), 1);
        ASSERT_EQ(Socket_CreateWindow(), 1);
        listener = Make_Socket("", 1080, 1, 0, 0);
        ASSERT_NE(listener, 0);
        ASSERT_EQ(Socket_Listen(listener, 0), 1);
    }
    void TearDown() override {
        // The variable is removed so that a listenOn in one test does not reach the next.
        WSA_Cleanup();
        unsetenv("KESTROVA_LISTEN");
    }

    void listenOn(const std::string& address) { setenv("KESTROVA_LISTEN", (address + ":" + std::to_string(port)).c_str(), 1); }

    // Returns 0 for a socket without an entry, so a wait on a closed socket keeps waiting instead
    // of reading before the bank. setByte has no such check and is used only on sockets that have
    // an entry.
    uint8_t byteOf(int32_t socket, int offset) {
        int32_t at = Sock_Register_Find_Offset(socket);
        return at < 0 ? 0 : status.bytes()[at + offset];
    }
    void setByte(int32_t socket, int offset, uint8_t value) { status.bytes()[Sock_Register_Find_Offset(socket) + offset] = value; }

    int32_t connectOut(const std::string& address = "127.0.0.1") {
        // Socket_Listen with 1 on an outgoing socket starts the connection. Its outcome shows up
        // later in byte 5: 1 when connected, 254 when it failed.
        int32_t s = Make_Socket(address.c_str(), 1081, 0, 1, 1080);
        EXPECT_NE(s, 0);
        Socket_Listen(s, 1);
        return s;
    }

    // The next connection the listening socket hands over: its socket, with a read bank.
    int32_t acceptIncoming(uint32_t* address = nullptr) {
        // Clearing byte 4 hands the slot back, so the listener can publish the next waiting
        // connection into the same entry.
        EXPECT_TRUE(waitFor("a waiting connection", [&] { return byteOf(listener, 4) == 1; }, kWaitMs));
        setByte(listener, 4, 0);
        int32_t s = status.intAt(uint32_t(Sock_Register_Find_Offset(listener)) + 8);
        if (address) *address = uint32_t(status.intAt(uint32_t(Sock_Register_Find_Offset(listener)) + 12));
        EXPECT_EQ(Socket_DefineReadBank(s, readBank.handle()), 1);
        return s;
    }

    // An outgoing and an incoming socket joined, both reading.
    std::pair<int32_t, int32_t> pair() {
        // Byte 5 at 1 means connected. Writing 2 marks it handled as the player does, which lets a
        // later 255 stand out.
        int32_t out = connectOut();
        EXPECT_TRUE(waitFor("connected", [&] { return byteOf(out, 5) == 1; }, kWaitMs));
        setByte(out, 5, 2);
        EXPECT_EQ(Socket_DefineReadBank(out, readBank.handle()), 1);
        return {out, acceptIncoming()};
    }

    // The first four bytes stay zero. The receiving side still finds the true length in the header
    // (14 for a 9-byte payload), so the sender need not fill it in.
    bool send(int32_t socket, uint8_t type, const std::string& payload) {
        LowBank bank(uint32_t(5 + payload.size()));
        bank.bytes()[4] = type;
        std::memcpy(bank.bytes() + 5, payload.data(), payload.size());
        return Socket_SendData(socket, bank.handle(), 0, int32_t(bank.size())) == 1;
    }

    // The next record as the player takes it: waits for byte 7, takes, resets the flag.
    std::pair<int, std::string> take(int32_t socket) {
        // In recordBank the first int holds the length and the record follows from offset 4. The
        // type is therefore at 8 and the payload from 9. A 9-byte payload gives length 14 and
        // bytes 9 to 17. Any mismatch returns type -1, so a failed take never equals a real
        // record.
        if (!waitFor("a record", [&] { return byteOf(socket, 7) == 1; }, kWaitMs)) return {-1, ""};
        int32_t length = GetNextSocketRecord(socket, recordBank.handle());
        setByte(socket, 7, 0);
        if (length < 5 || recordBank.intAt(0) != length) return {-1, ""};
        return {recordBank.bytes()[8], std::string(reinterpret_cast<char*>(recordBank.bytes()) + 9, size_t(length - 5))};
    }

    uint16_t port = 0;
    LowBank status{5000};
    // All sockets of a test share this read bank and recordBank.
    LowBank readBank{1032};
    LowBank recordBank{131072};
    int32_t listener = 0;
};

// Twenty short records and one of exactly kLargestRecord bytes must arrive in the order sent.
// After that, a take with no flag raised returns 0. The link bytes keep the 2 written by pair on
// out and the unacknowledged 1 on in.
TEST_F(Sockets, RecordsFlowBothWaysInOrder) {
    auto [out, in] = pair();
    ASSERT_TRUE(send(out, 1, std::string("\x12\x34\x00\x00\x01\x01\x00\x00\x01", 9)));
    auto hello = take(in);
    EXPECT_EQ(hello.first, 1);
    EXPECT_EQ(hello.second.size(), 9u);
    EXPECT_EQ(recordBank.intAt(0), 14);
    // With the 4-byte header and the type byte, this payload makes a record of exactly
    // kLargestRecord.
    std::string largest(kLargestRecord - 5, 'z');
    largest[0] = 'a';
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(send(in, 11, "line " + std::to_string(i)));
    ASSERT_TRUE(send(in, 12, largest));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(take(out), std::make_pair(11, "line " + std::to_string(i)));
    EXPECT_EQ(take(out), std::make_pair(12, largest));
    EXPECT_EQ(GetNextSocketRecord(out, recordBank.handle()), 0);
    EXPECT_EQ(byteOf(out, 7), 0);
    EXPECT_EQ(byteOf(out, 5), 2);
    EXPECT_EQ(byteOf(in, 5), 1);
}

TEST_F(Sockets, ALastRecordArrivesBeforeTheLoss) {
    auto [out, in] = pair();
    // The record is sent and the socket closed at once. The receiver must still get the record
    // first, while its link byte stays 2, and see 255 only after taking it.
    ASSERT_TRUE(send(in, 4, ""));
    ASSERT_EQ(Close_Socket(in), 1);
    EXPECT_TRUE(waitFor("the record", [&] { return byteOf(out, 7) == 1; }, kWaitMs));
    EXPECT_EQ(byteOf(out, 5), 2);
    EXPECT_EQ(take(out).first, 4);
    EXPECT_TRUE(waitFor("the loss", [&] { return byteOf(out, 5) == 255; }, kWaitMs));
}

TEST_F(Sockets, ClosingZeroesTheEntryAndForgetsTheSocket) {
    auto [out, in] = pair();
    int32_t at = Sock_Register_Find_Offset(out);
    ASSERT_GE(at, 0);
    EXPECT_EQ(status.intAt(uint32_t(at)), out);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the poll thread settles in its wait
    ASSERT_EQ(Close_Socket(out), 1);
    // Closing must clear every byte of the entry. Later calls for that socket then fail, while the
    // other end notices the loss.
    for (int i = 0; i < int(kEntrySize); ++i) EXPECT_EQ(status.bytes()[at + i], 0) << i;
    EXPECT_EQ(Sock_Register_Find_Offset(out), -1);
    EXPECT_EQ(Close_Socket(out), 0);
    EXPECT_EQ(FreeSocketRecords(out), 0);
    EXPECT_FALSE(send(out, 11, "gone"));
    EXPECT_TRUE(waitFor("the other side's loss", [&] { return byteOf(in, 5) == 255; }, kWaitMs));
}

// The record is 105 bytes, more than a 64-byte bank holds. A handle that is no bank returns 0 and
// leaves the record waiting. A bank that is too small ends the connection: the flag is cleared,
// the link shows 255 and the sender loses it too.
TEST_F(Sockets, ARecordLargerThanTheRecordBankEndsTheConnection) {
    auto [out, in] = pair();
    ASSERT_TRUE(send(out, 11, std::string(100, 'x')));
    ASSERT_TRUE(waitFor("the record", [&] { return byteOf(in, 7) == 1; }, kWaitMs));
    EXPECT_EQ(GetNextSocketRecord(in, 16), 0) << "not a bank";
    EXPECT_EQ(byteOf(in, 7), 1);
    LowBank small(64);
    EXPECT_EQ(GetNextSocketRecord(in, small.handle()), 0);
    EXPECT_EQ(byteOf(in, 5), 255);
    EXPECT_EQ(byteOf(in, 7), 0);
    EXPECT_TRUE(waitFor("the sender's loss", [&] { return byteOf(out, 5) == 255; }, kWaitMs));
}

TEST_F(Sockets, SendRefusesWhatIsNotARecord) {
    auto [out, in] = pair();
    LowBank bank(100);
    struct Case { const char* what; int32_t socket, offset, length; };
    // Cases: a bare header of 4 bytes, a range ending at 101 in a 100-byte bank, a negative
    // offset, the listening socket and a socket that was never made.
    for (const Case& c : {Case{"header only", out, 0, 4}, Case{"past the bank", out, 50, 51},
                          Case{"negative offset", out, -1, 10}, Case{"listening socket", listener, 0, 10},
                          Case{"unknown socket", 999999, 0, 10}})
        EXPECT_EQ(Socket_SendData(c.socket, bank.handle(), c.offset, c.length), 0) << c.what;
    LowBank huge(kLargestRecord + 1);
    EXPECT_EQ(Socket_SendData(out, huge.handle(), 0, int32_t(kLargestRecord + 1)), 0);
    // The last five bytes of the zeroed bank form a valid record of type 0.
    EXPECT_EQ(Socket_SendData(out, bank.handle(), 95, 5), 1);
    EXPECT_EQ(take(in).first, 0);
}

TEST_F(Sockets, ConnectingToNobodyOrToNonsenseFails) {
    int32_t nobody = Make_Socket("127.0.0.1", 1081, 0, 1, 1080);
    // With the listener closed, the connection to its port is refused and byte 5 ends at 254.
    ASSERT_EQ(Close_Socket(listener), 1);  // nothing listens on the port now
    ASSERT_EQ(Socket_Listen(nobody, 1), 1);
    EXPECT_TRUE(waitFor("a refused connection", [&] { return byteOf(nobody, 5) == 254; }, kWaitMs));
    // Addresses that cannot be parsed fail in Socket_Listen itself, and byte 5 reads 254 at once,
    // without waiting.
    for (const char* address : {"a.b.c.d", "", "300.1.1.1"}) {
        int32_t s = Make_Socket(address, 1081, 0, 1, 1080);
        ASSERT_NE(s, 0) << address;
        EXPECT_EQ(Socket_Listen(s, 1), 0) << address;
        EXPECT_EQ(byteOf(s, 5), 254) << address;
    }
}

TEST_F(Sockets, SeveralConnectionsLeaveAtOnceAndArriveFromTheListenAddress) {
    // The listener is already bound, so the new value only changes the address the outgoing
    // sockets connect from. All three connections queue before any is accepted and are handed over
    // one at a time, each reporting 127.0.0.2.
    listenOn("127.0.0.2");  // this side now speaks as 127.0.0.2, calling 127.0.0.1's port
    std::vector<int32_t> outs;
    for (int i = 0; i < 3; ++i) outs.push_back(connectOut());
    for (int32_t out : outs) EXPECT_TRUE(waitFor("connected", [&] { return byteOf(out, 5) == 1; }, kWaitMs));
    for (int i = 0; i < 3; ++i) {
        uint32_t address = 0;
        acceptIncoming(&address);
        EXPECT_EQ(address, 0x7F000002u);
    }
}

// WSABank is refused while sockets are open, and Make_Socket fails without a status bank. A
// 19-byte bank is refused as too small.
TEST_F(Sockets, StatusBankAndListenAddressMustMakeSense) {
    LowBank other(5000);
    EXPECT_EQ(WSABank(other.handle()), 0) << "sockets are open";
    WSA_Cleanup();
    EXPECT_EQ(Make_Socket("", 1080, 1, 0, 0), 0) << "no status bank";
    LowBank tiny(19);
    EXPECT_EQ(WSABank(tiny.handle()), 0);
    ASSERT_EQ(WSABank(status.handle()), 1);
    // The bad values are a missing port, an empty port, a port above 65535, a name instead of an
    // address and a port with a letter.
    for (const char* listen : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:70000", "host:80", "127.0.0.1:8x"}) {
        setenv("KESTROVA_LISTEN", listen, 1);
        EXPECT_EQ(Make_Socket("", 1080, 1, 0, 0), 0) << listen;
    }
}

}  // namespace
}  // namespace tarsk::test
