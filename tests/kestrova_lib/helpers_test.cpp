// The helper library's memory, text, randomness and mesh-register functions, the host
// map and compressed records, against what the program relies on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <set>

#include "downloads/host_map.h"
#include "compressed_record.h"
#include "kestrova.h"
#include "tests/kestrova_lib/low_bank.h"

namespace tarsk::test {
namespace {

// The bank handle is the address of a small record whose int at offset 4 is the address of the
// bank's bytes. Reading that int through peekyint shows that the peeks read the program's own
// memory at 32-bit addresses. The comparison only holds when the bytes lie at an address that fits
// in 32 bits.
TEST(MemoryText, PeeksReadProgramMemoryAndGiveZeroForWildAddresses) {
    LowBank bank(8);
    bank.setInt(0, -123456);
    bank.bytes()[4] = 0xAB;
    EXPECT_EQ(peekyint(bank.handle() + 4), int32_t(uintptr_t(bank.bytes())));  // the bank's memory
    // Following that address, the first int is the -123456 stored by setInt(0), and the byte at +4
    // is 0xAB.
    uint32_t memory = uint32_t(peekyint(bank.handle() + 4));
    EXPECT_EQ(peekyint(int32_t(memory)), -123456);
    EXPECT_EQ(Peekybyte(int32_t(memory + 4)), 0xAB);
    // These low addresses hold no bank. Each peek must return 0 for them instead of faulting.
    for (int32_t wild : {0, 16, 4096})
        EXPECT_EQ(peekyint(wild), 0) << wild;
    EXPECT_EQ(Peekybyte(16), 0);
}

// Each case gives the bank size, the text, the expected result and the expected stored text. A
// 6-byte bank fits "hello" and its zero exactly, so 5 is returned. A 4-byte bank keeps "hel" plus
// the zero, giving 3. A 1-byte bank holds only the zero, giving 0. A 0-byte bank is refused with
// -1, and no stored text is checked.
TEST(MemoryText, StringToBankCutsToFitAndTerminates) {
    struct Case {
        uint32_t bankSize;
        const char* text;
        int32_t result;
        const char* stored;
    } cases[] = {
        {16, "hello", 5, "hello"},
        {6, "hello", 5, "hello"},
        {4, "hello", 3, "hel"},
        {1, "hello", 0, ""},
        {8, "", 0, ""},
        {0, "hello", -1, nullptr},
    };
    for (const Case& c : cases) {
        // The storage has 4 bytes more than the bank is told it has. All of it is filled with 'x',
        // so the byte at bankSize shows any write past the end.
        LowBank bank(c.bankSize + 4);
        std::memset(bank.bytes(), 'x', c.bankSize + 4);
        // The zero-size bank is used only for its record. Its pointer and size are overwritten
        // below, so the function sees a bank of exactly bankSize bytes over the larger storage.
        LowBank view(0);
        // Point a record of the wanted size at the filled storage, so a byte past it shows.
        auto* record = reinterpret_cast<uint32_t*>(uintptr_t(uint32_t(view.handle())));
        // record[1] (offset 4) is the data address, the same int peekyint read at handle + 4
        // above. record[2] (offset 8) is the size.
        record[1] = uint32_t(uintptr_t(bank.bytes()));
        record[2] = c.bankSize;
        EXPECT_EQ(StringToBank2(view.handle(), c.text), c.result) << c.bankSize;
        if (c.stored) EXPECT_EQ(bank.text(), c.stored);
        EXPECT_EQ(bank.bytes()[c.bankSize], 'x') << "wrote past the bank of " << c.bankSize;
    }
    // A handle of 0 is refused with -1, like a zero-size bank.
    EXPECT_EQ(StringToBank2(0, "x"), -1);
}

// The capitals 0xC0 to 0xDE lower by adding 0x20, so 0xC9 becomes 0xE9. 0xD7 and 0xDF have no
// lowercase partner in that range and are left alone. ASCII outside A to Z is unchanged.
TEST(MemoryText, LowercaseCoversLatin1) {
    EXPECT_STREQ(Lowercase("ABC xyz 09 [@]"), "abc xyz 09 [@]");
    EXPECT_STREQ(Lowercase("\xC0\xC9\xD6\xD7\xDE\xDF"), "\xE0\xE9\xF6\xD7\xFE\xDF");  // × and ß stay
    EXPECT_STREQ(Lowercase(""), "");
}

// RandMax(n) draws from 0 to n inclusive. The chance that one of the six values never appears in
// 400 draws is about 6 × (5/6)^400, near 10^-31, so the size-6 check below is not flaky.
TEST(MemoryText, RandMaxStaysInRangeCoversItAndRepeatsPerSeed) {
    SeedRand(42);
    std::vector<int32_t> first;
    std::set<int32_t> seen;
    for (int i = 0; i < 400; ++i) {
        int32_t r = RandMax(5);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 5);
        first.push_back(r);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 6u);  // 0 and n both come up
    // Reseeding with the same value must replay the same 400 draws. This means RandMax's output
    // depends only on the seed and the draws made since.
    SeedRand(42);
    for (int32_t expected : first) ASSERT_EQ(RandMax(5), expected);
    // A bound of zero or below gives 0 rather than an error.
    EXPECT_EQ(RandMax(0), 0);
    EXPECT_EQ(RandMax(-7), 0);
}

// A register bank is a run of 8-byte records {handle, mesh}. FindZero returns the byte offset of
// the first record whose handle is 0. FindMesh returns the mesh stored beside a handle, or 0 when
// the handle is absent.
TEST(MeshRegister, FindsFreeRecordsMeshesAndUnregisters) {
    LowBank bank(24);  // three records
    EXPECT_EQ(KV_Register_FindZero(bank.handle()), 0);
    bank.setInt(0, 101), bank.setInt(4, 9001);
    bank.setInt(8, 102), bank.setInt(12, 9002);
    // Records at 0 and 8 are taken, so the first free one is at 16.
    EXPECT_EQ(KV_Register_FindZero(bank.handle()), 16);
    bank.setInt(16, 103), bank.setInt(20, 9003);
    // With no free record, FindZero returns the bank's size. Callers can therefore compare the
    // result with the size to detect a full bank.
    EXPECT_EQ(KV_Register_FindZero(bank.handle()), 24);  // full: the bank's size
    EXPECT_EQ(KV_Register_FindMesh(bank.handle(), 102), 9002);
    EXPECT_EQ(KV_Register_FindMesh(bank.handle(), 555), 0);
    EXPECT_EQ(KV_Register_FindMesh(bank.handle(), 0), 0);
    // Unregistering zeroes both ints of the matching record and returns 1. A second call finds
    // nothing and returns 0.
    EXPECT_EQ(KV_UnRegister_Handle(bank.handle(), 102), 1);
    EXPECT_EQ(bank.intAt(8), 0);
    EXPECT_EQ(bank.intAt(12), 0);
    EXPECT_EQ(KV_UnRegister_Handle(bank.handle(), 102), 0);
    // The freed record at 8 now comes before the end, so it is handed out first.
    EXPECT_EQ(KV_Register_FindZero(bank.handle()), 8);
    EXPECT_EQ(KV_Register_FindMesh(bank.handle(), 103), 9003);
}

// Only whole 8-byte records are scanned. The zero int at offset 8 starts a partial record, so it
// is not reported as free, and the result is the size, 12. An empty bank likewise gives its size,
// 0. A handle of 0 gives -1 from FindZero and 0 from the other two functions.
TEST(MeshRegister, PartialRecordAndBadBanksAreNeverTouched) {
    LowBank bank(12);  // one record and four loose bytes
    bank.setInt(0, 7), bank.setInt(4, 70), bank.setInt(8, 0);
    EXPECT_EQ(KV_Register_FindZero(bank.handle()), 12);
    LowBank empty(0);
    EXPECT_EQ(KV_Register_FindZero(empty.handle()), 0);
    EXPECT_EQ(KV_Register_FindZero(0), -1);
    EXPECT_EQ(KV_Register_FindMesh(0, 7), 0);
    EXPECT_EQ(KV_UnRegister_Handle(0, 7), 0);
}

// Builds a record in the layout the unpacker expects: a zlib stream at level 9, then a 4-byte
// marker, then a 4-byte stated length, both in host byte order. A negative stated length stands
// for the text's true length.
std::vector<uint8_t> packed(const std::string& text, int32_t marker = 10101982, int32_t stated = -1) {
    uLongf size = compressBound(uLong(text.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9);
    // compress2 lowers size to the stream's real length, so the buffer is cut to fit before the
    // trailer is appended.
    out.resize(size);
    if (stated < 0) stated = int32_t(text.size());
    out.insert(out.end(), reinterpret_cast<uint8_t*>(&marker), reinterpret_cast<uint8_t*>(&marker) + 4);
    out.insert(out.end(), reinterpret_cast<uint8_t*>(&stated), reinterpret_cast<uint8_t*>(&stated) + 4);
    return out;
}

// Unpacking must succeed only when the marker matches and the inflated length equals the stated
// length exactly. Stated lengths one too small or one too large are both refused. A record of 3
// bytes cannot hold the 8-byte trailer.
TEST(CompressedRecord, UnpacksAndRefusesBadRecords) {
    std::string text(5000, 'k');
    auto good = packed(text);
    auto out = kestrova::unpackCompressedBank(good.data(), good.size());
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out->begin(), out->end()), text);
    struct Bad {
        const char* why;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"no marker", packed(text, 1234)},
        {"stated size too small", packed(text, 10101982, 4999)},
        {"stated size too large", packed(text, 10101982, 5001)},
        {"stated size beyond any memory", packed(text, 10101982, 0x7FFFFFFF)},
        {"shorter than the trailer", {1, 2, 3}},
    };
    for (auto& b : bad) EXPECT_FALSE(kestrova::unpackCompressedBank(b.bytes.data(), b.bytes.size())) << b.why;
    auto cut = packed(text);
    // Removing bytes 4 to 9, just past the 2-byte zlib header, damages the stream but keeps the
    // trailer intact. The refusal must therefore come from inflation itself.
    cut.erase(cut.begin() + 4, cut.begin() + 10);
    EXPECT_FALSE(kestrova::unpackCompressedBank(cut.data(), cut.size())) << "damaged stream";
}

// Hostile records (under the sanitizers): whatever unpacks has exactly the stated size.
TEST(CompressedRecord, EveryFlippedOrCutRecordUnpacksExactlyOrIsRefused) {
    auto good = packed("Kestrova compressed record, a few words long, a few words long.");
    // A damaged record may be refused. If it does unpack, its output must have exactly the length
    // stated in its own last 4 bytes.
    auto check = [](const std::vector<uint8_t>& bytes, size_t where) {
        auto out = kestrova::unpackCompressedBank(bytes.data(), bytes.size());
        if (!out) return;
        int32_t stated;
        std::memcpy(&stated, &bytes[bytes.size() - 4], 4);
        EXPECT_EQ(out->size(), size_t(stated)) << where;
    };
    // Each byte is flipped three ways (low bit, high bit, all bits), giving three damaged records
    // per byte.
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            auto bytes = good;
            bytes[i] ^= flip;
            check(bytes, i);
        }
    // Every prefix is tried, from empty up to one byte short. Cut records lose part or all of the
    // trailer, so their last bytes come from the stream.
    for (size_t cut = 0; cut < good.size(); ++cut) check(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), cut);
}

// Each host=address[:port] entry becomes "host::address:port", with an empty port when none is
// given. Entries are split on commas or newlines. '#' starts a comment to the end of the line, and
// spaces around entries and '=' are trimmed.
TEST(HostMap, ParsesEntriesIntoConnectRules) {
    using V = std::vector<std::string>;
    EXPECT_EQ(kestrova::parseHostMap("www.example.org=127.0.0.1:8080,api.site=127.0.0.2"),
              (V{"www.example.org::127.0.0.1:8080", "api.site::127.0.0.2:"}));
    EXPECT_EQ(kestrova::parseHostMap("# recorded pages\n a.b = 127.0.0.1:1 \n\nc.d=127.0.0.1:2 # note\n"),
              (V{"a.b::127.0.0.1:1", "c.d::127.0.0.1:2"}));
    // An entry with no '=', an empty host, an empty address, a port that is not a number, or a '/'
    // in the host is dropped. None of these is valid, so the list is empty.
    EXPECT_EQ(kestrova::parseHostMap("noequals,=1.2.3.4,x=,y=1.2.3.4:port,z/=1.1.1.1"), V{});
}

// File records are 24 bytes, with the id at +12 and the name offset at +16. On a find,
// GetFileEntry returns 1 and leaves the record's byte offset for GetOffset. On a miss, it returns
// 0 and GetOffset gives -1.
TEST(FileRecords, FindRecordsByIdAndRefuseUnknownIds) {
    // Ids 1, 2, 5, 9 (3, 4, 6-8 deleted); each record's name offset is id * 10.
    const int32_t ids[] = {1, 2, 5, 9};
    // 4 × 24 + 5 = 101 bytes. The last 5 bytes cannot hold an id at +12, so they are never read as
    // a record.
    LowBank records(4 * 24 + 5);  // a trailing partial record is never read
    for (int i = 0; i < 4; ++i) {
        records.setInt(i * 24 + 12, ids[i]);
        records.setInt(i * 24 + 16, ids[i] * 10);
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(GetFileEntry(records.handle(), ids[i]), 1) << ids[i];
        // For example, id 5 is the third record, at 2 × 24 = 48.
        EXPECT_EQ(GetOffset(), i * 24);
        EXPECT_EQ(records.intAt(uint32_t(GetOffset()) + 16), ids[i] * 10);
    }
    for (int32_t unknown : {0, -1, 3, 10, 1 << 30}) {
        EXPECT_EQ(GetFileEntry(records.handle(), unknown), 0) << unknown;
        EXPECT_EQ(GetOffset(), -1);
    }
    EXPECT_EQ(GetFileEntry(0, 1), 0);
    LowBank empty(0);
    EXPECT_EQ(GetFileEntry(empty.handle(), 1), 0);
    // Out of order (as a bank mended by hand may be): still found.
    records.setInt(12, 7);
    ASSERT_EQ(GetFileEntry(records.handle(), 7), 1);
    EXPECT_EQ(GetOffset(), 0);
}

// 0xC0 to 0xFF count as letters except 0xD7 and 0xF7. Signs such as 0xA9 and 0xBF do not. Values
// outside 0 to 255 give 0.
TEST(MemoryText, AlphaNumericCoversLatin1Letters) {
    for (int32_t c : std::initializer_list<int32_t>{'a', 'Z', '0', '9', 0xC0, 0xE9, 0xFF, 0xDF})
        EXPECT_EQ(Is_AlphaNumeric(c), 1) << c;
    for (int32_t c : std::initializer_list<int32_t>{' ', '.', '-', '_', 0, 0xD7, 0xF7, 0xA9, 0xBF, 256, -1})
        EXPECT_EQ(Is_AlphaNumeric(c), 0) << c;
}

// Polls every 10 ms for up to 500 tries, about 5 s. It returns the first result other than -1,
// where -1 means still pending, and returns -1 if the time runs out.
int32_t awaitSpinDown(const char* device) {
    for (int i = 0; i < 500; ++i) {
        int32_t result = KV_SpinDownGetResult(device);
        if (result != -1) return result;
        usleep(10000);
    }
    return -1;
}

// KV_SpinDownCheck returns 1 when it has started a check for a drive path, and 0 for text that is
// not one. KV_SpinDownGetResult then gives -1 until that check's answer is ready.
TEST(SystemInfo, DriveChecksRunInTheBackground) {
    EXPECT_EQ(KV_SpinDownGetResult("\\\\.\\C:\\"), -1) << "nothing asked yet";
    EXPECT_EQ(KV_SpinDownCheck("\\\\.\\C:\\"), 1);
    EXPECT_EQ(awaitSpinDown("\\\\.\\C:\\"), 1) << "the root answers";
    EXPECT_EQ(KV_SpinDownCheck("\\\\.\\Y:\\"), 1);
    EXPECT_EQ(awaitSpinDown("\\\\.\\Y:\\"), 0) << "no such drive counts as asleep";
    EXPECT_EQ(KV_SpinDownCheck("no drive"), 0);
}

// inet_pton returns 1 only for a well-formed dotted IPv4 address.
TEST(SystemInfo, LocalAddressIsDottedIPv4) {
    std::string address = KV_GetLocalIp();
    in_addr parsed;
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
}

}  // namespace
}  // namespace tarsk::test
