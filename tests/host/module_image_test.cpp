// Module images: the format, the checks on untrusted images, and linking.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "runtime/host/image/module_image.h"

using namespace tarsk;

namespace {

// Reads the 32-bit field at `offset` of the linked memory; memcpy is used because relocated fields
// need not be aligned.
int32_t field(const LinkResult& r, int32_t offset) {
    int32_t value;
    std::memcpy(&value, static_cast<uint8_t*>(r.base) + offset, 4);
    return value;
}

ModuleImage sampleImage() {
    // 64 bytes of code. The relative field at 8 holds -4 and the absolute field at 16 holds 8, and
    // the linker adds to these contents, as the expected values in the relocation test show.
    // __MAIN is at 0 and _vdata at 32, while _fruntime must come from the runtime table.
    ModuleImage image;
    image.code.assign(64, 0);
    int32_t addend = -4;
    std::memcpy(image.code.data() + 8, &addend, 4);
    int32_t eight = 8;
    std::memcpy(image.code.data() + 16, &eight, 4);
    image.defined = {{"__MAIN", 0}, {"_vdata", 32}};
    image.relative = {{"_vdata", 8}, {"_fruntime", 12}};
    image.absolute = {{"_vdata", 16}, {"_fruntime", 20}};
    return image;
}

LinkResult link(const ModuleImage& image, const SymbolTable& runtime) {
    // Goes through serialisation, so each linking test also passes the parser and its checks.
    return loadModuleImage(serializeImage(image), runtime);
}

void release(LinkResult& r) {
    // Unmaps the linked memory when there is any.
    if (r.base) munmap(r.base, r.size);
}

using Damage = std::pair<const char*, void (*)(ModuleImage&)>;

// Each damage done to a copy of `sound` makes the image refused.
void expectEachRefused(const ModuleImage& sound, std::initializer_list<Damage> damages,
                       const SymbolTable& runtime = {}) {
    // Each damage gets its own fresh copy, so a refusal comes from that damage alone.
    for (auto [what, damage] : damages) {
        ModuleImage image = sound;
        damage(image);
        LinkResult r = link(image, runtime);
        EXPECT_EQ(r.status, LinkStatus::BadImage) << what;
        release(r);
    }
}

}  // namespace

TEST(ModuleImage, SerializeAndParseRoundTrip) {
    ModuleImage image = sampleImage(), parsed;
    ASSERT_TRUE(parseImage(serializeImage(image), parsed));
    EXPECT_EQ(parsed.code, image.code);
    ASSERT_EQ(parsed.relative.size(), 2u);
    EXPECT_EQ(parsed.relative[1].name, "_fruntime");
    EXPECT_EQ(parsed.absolute[0].offset, 16);
}

TEST(ModuleImage, RelocationsPatchDisplacementsAndAddresses) {
    SymbolTable runtime{{"_fruntime", 0x1000}};
    LinkResult r = link(sampleImage(), runtime);
    ASSERT_EQ(r.status, LinkStatus::Linked);
    auto base = int64_t(reinterpret_cast<uintptr_t>(r.base));
    // The base lies below 2^31, so 32-bit absolute fields can hold module addresses.
    EXPECT_LT(base, int64_t(1) << 31);
    // A relative field gets the target minus the field's address plus its contents: base + 32 -
    // (base + 8) - 4.
    EXPECT_EQ(field(r, 8), int32_t(base + 32 - (base + 8) - 4));  // module symbol, addend -4
    EXPECT_EQ(field(r, 12), int32_t(0x1000 - (base + 12)));
    // An absolute field gets the target plus its contents: _vdata at base + 32, plus 8.
    EXPECT_EQ(field(r, 16), int32_t(base + 32 + 8));
    EXPECT_EQ(field(r, 20), 0x1000);
    release(r);
}

TEST(ModuleImage, ModuleSymbolsWinAndMissingOnesAreNamed) {
    ModuleImage image = sampleImage();
    // A module definition of _fruntime at 40 overrides the runtime's 0x1000, so field 20 gets base
    // + 40.
    image.defined.push_back({"_fruntime", 40});
    LinkResult r = link(image, SymbolTable{{"_fruntime", 0x1000}});
    ASSERT_EQ(r.status, LinkStatus::Linked);
    EXPECT_EQ(field(r, 20), int32_t(reinterpret_cast<uintptr_t>(r.base)) + 40);
    release(r);

    // With an empty runtime table _fruntime has no definition, and the message names it.
    LinkResult missing = link(sampleImage(), SymbolTable{});
    EXPECT_EQ(missing.status, LinkStatus::MissingSymbol);
    EXPECT_EQ(linkFailureMessage(missing), "Can't find symbol: _fruntime");
    release(missing);
}

TEST(ModuleImage, DefinedSymbolMustLieInsideTheCode) {
    SymbolTable runtime{{"_fruntime", 0x1000}};
    // The code is 64 bytes, so offsets 0 to 63 lie inside it: 63 is the last byte and 64 is one
    // past the end.
    for (auto [offset, accepted] : {std::pair{63, true}, {64, false}, {-1, false}}) {
        ModuleImage image = sampleImage();
        image.defined.push_back({"_vedge", offset});
        LinkResult r = link(image, runtime);
        EXPECT_EQ(r.status == LinkStatus::Linked, accepted) << offset;
        if (!accepted) {
            EXPECT_EQ(linkFailureMessage(r), "Unable to run Tarsk Basic module");
        }
        release(r);
    }
}

TEST(ModuleImage, DamagedImagesAreRefusedNeverRead) {
    SymbolTable runtime{{"_fruntime", 0x1000}};
    std::vector<uint8_t> bytes = serializeImage(sampleImage());
    // Every truncation, and every relocation field pushed past the end of the code.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // Every proper prefix of a sound image must be refused.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        LinkResult r = loadModuleImage(cut, runtime);
        EXPECT_EQ(r.status, LinkStatus::BadImage) << length;
        release(r);
    }
    // A four-byte field must fit in the 64 bytes. 61 runs one byte past, 64 starts at the end, -4
    // is before the start, and 0x7fffffff plus 4 overflows 32 bits.
    for (int32_t offset : {61, 64, -4, 0x7fffffff}) {
        ModuleImage image = sampleImage();
        image.absolute.push_back({"_vdata", offset});
        LinkResult r = link(image, runtime);
        EXPECT_EQ(r.status, LinkStatus::BadImage) << offset;
        release(r);
    }
    std::vector<uint8_t> huge = bytes;
    int32_t count = 0x7fffffff;
    std::memcpy(huge.data(), &count, 4);  // code size beyond the data
    EXPECT_EQ(loadModuleImage(huge, runtime).status, LinkStatus::BadImage);
}

TEST(ModuleImage, CodeSizeMustAgreeWithTheTables) {
    SymbolTable runtime{{"_fruntime", 0x1000}};
    std::vector<uint8_t> bytes = serializeImage(sampleImage());
    std::vector<uint8_t> trailing = bytes;
    // A byte after the tables is refused.
    trailing.push_back(0);
    EXPECT_EQ(loadModuleImage(trailing, runtime).status, LinkStatus::BadImage);
    // A shrunken code size reads the tables out of the code (zeros: three empty tables).
    for (int32_t shrink : {4, 12, 64}) {
        std::vector<uint8_t> shrunk = bytes;
        int32_t size = 64 - shrink;
        std::memcpy(shrunk.data(), &size, 4);
        LinkResult r = loadModuleImage(shrunk, runtime);
        EXPECT_EQ(r.status, LinkStatus::BadImage) << shrink;
        release(r);
    }
}

TEST(ModuleImage, OverlappingRelocationsAndTwiceDefinedNamesAreRefused) {
    SymbolTable runtime{{"_fruntime", 0x1000}};
    // The absolute field at 18 covers bytes 18 to 21 and so overlaps the one at 16. A field shared
    // by a relative and an absolute entry is refused just as one listed twice is.
    expectEachRefused(sampleImage(), {
        {"same field twice", [](ModuleImage& i) { i.relative.push_back({"_vdata", 8}); }},
        {"relative and absolute", [](ModuleImage& i) { i.absolute.push_back({"_vdata", 8}); }},
        {"overlapping fields", [](ModuleImage& i) { i.absolute.push_back({"_vdata", 18}); }},
        {"name defined twice", [](ModuleImage& i) { i.defined.push_back({"_vdata", 40}); }},
        {"empty name", [](ModuleImage& i) { i.defined.push_back({"", 40}); }},
    }, runtime);
}

namespace {

void putWords(std::vector<uint8_t>& code, size_t at, std::initializer_list<uint32_t> words) {
    // Writes each word in host byte order, four bytes apart, starting at `at`.
    for (uint32_t w : words) {
        std::memcpy(code.data() + at, &w, 4);
        at += 4;
    }
}

// Code at 0..31 (returns), unwind tables at 64: a CIE ("zR", pc-relative 4-byte pointers)
// and an FDE for 0..31, whose start is patched by a relative relocation.
ModuleImage imageWithUnwindTables() {
    ModuleImage image;
    image.code.assign(128, 0xc3);
    // The CIE is 20 bytes after its length word, so the FDE starts at 88. Its CIE pointer of 28,
    // taken from its own position 92, leads back to 64.
    putWords(image.code, 64,
             {20, 0, 0x00527a01u, 0x01107801u, 0x08070c1bu, 0x00000190u,  // CIE: "zR", 0x1b, def_cfa rsp+8, rip at cfa-8
              20, 28, 0, 32, 0, 0, 0});                                  // FDE: start, length 32, no instructions; terminator
    image.defined = {{"__MAIN", 0}, {std::string(kUnwindTableSymbol), 64}};
    // Field 96 is the FDE's start address; the relative relocation to __MAIN makes it a
    // pc-relative pointer to the code at offset 0.
    image.relative = {{"__MAIN", 64 + 24 + 8}};
    return image;
}

}  // namespace

TEST(ModuleImage, UnwindTablesAreCheckedBeforeTheyAreRegistered) {
    LinkResult sound = link(imageWithUnwindTables(), SymbolTable{});
    EXPECT_EQ(sound.status, LinkStatus::Linked);
    release(sound);
    // The longest signed number an instruction can carry (-2^63, found by fuzzing) is read
    // without overflow.
    ModuleImage longNumber = imageWithUnwindTables();
    // Lengthens the FDE from 20 to 28 bytes so it ends at 120, leaving room for the ten-byte
    // instruction written at 105. The nine zeros from 115 pad it and form the terminator at 120.
    putWords(longNumber.code, 88, {28});
    const uint8_t offset[] = {0x13, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40};  // def_cfa_offset_sf
    std::memcpy(longNumber.code.data() + 105, offset, sizeof offset);
    std::memset(longNumber.code.data() + 115, 0, 9);
    LinkResult longRead = link(longNumber, SymbolTable{});
    EXPECT_EQ(longRead.status, LinkStatus::Linked);
    release(longRead);
    // The offsets follow the layout: 64 + 24 is the FDE length, + 28 its CIE pointer, + 32 its
    // start, + 36 its range and + 48 the terminator. A CIE pointer of 24 points the FDE at 68,
    // which is not a CIE.
    expectEachRefused(imageWithUnwindTables(), {
        {"tables outside the code", [](ModuleImage& i) { i.defined[1].offset = 127; }},
        {"tables pointing into code", [](ModuleImage& i) { i.defined[1].offset = 0; }},
        {"no terminator", [](ModuleImage& i) { putWords(i.code, 64 + 48, {0xc3c3c3c3u}); }},
        {"record longer than the code", [](ModuleImage& i) { putWords(i.code, 64 + 24, {4000}); }},
        {"FDE naming no CIE", [](ModuleImage& i) { putWords(i.code, 64 + 28, {24}); }},
        {"FDE naming a CIE before the code", [](ModuleImage& i) { putWords(i.code, 64 + 28, {0x40000000u}); }},
        {"FDE range past the code", [](ModuleImage& i) { putWords(i.code, 64 + 36, {200}); }},
        {"FDE range before the code", [](ModuleImage& i) { putWords(i.code, 64 + 32, {0x80000000u}); }},
        {"personality routine", [](ModuleImage& i) { i.code[64 + 10] = 'P'; }},
        {"8-byte pointers", [](ModuleImage& i) { i.code[64 + 16] = 0x1c; }},
        {"unknown version", [](ModuleImage& i) { i.code[64 + 8] = 2; }},
        {"expression instruction", [](ModuleImage& i) { i.code[64 + 17] = 0x0f; }},
        {"register out of range", [](ModuleImage& i) { i.code[64 + 18] = 40; }},
        {"restore of no remembered state", [](ModuleImage& i) { i.code[64 + 41] = 0x0b; }},
    });
}

TEST(ModuleImage, LineTableIsCheckedBeforeAnErrorReadsIt) {
    // Code at 0..31, the file name "a.tb" at 32, the line table at 48: one entry, then zeros.
    auto imageWithLines = [] {
        ModuleImage image;
        // 80 bytes of code hold the name, the table's one entry at 48 and the zeros after it up to
        // the end.
        image.code.assign(80, 0);
        std::memcpy(image.code.data() + 32, "a.tb", 5);
        putWords(image.code, 48, {4, 7, 32});
        image.defined = {{"__MAIN", 0}, {std::string(kLineTableSymbol), 48}};
        // Words 48 and 56 both get the module base added, turning the entry's code position and
        // its name position into addresses.
        image.absolute = {{"__MAIN", 48}, {"__MAIN", 56}};
        return image;
    };
    LinkResult sound = link(imageWithLines(), SymbolTable{});
    ASSERT_EQ(sound.status, LinkStatus::Linked);
    // lineTable points at the linked table, where an error looks up its line.
    EXPECT_EQ(sound.lineTable, static_cast<uint8_t*>(sound.base) + 48);
    release(sound);
    // "no zero entry" fills 60 to 79 with ones so no terminating entry remains. "file name without
    // its end" fills 32 to 79 with 'a', so the name at 72 runs to the code's end without a zero.
    expectEachRefused(imageWithLines(), {
        {"no zero entry", [](ModuleImage& i) { putWords(i.code, 60, {1, 1, 1, 1, 1}); i.absolute.push_back({"__MAIN", 60}); }},
        {"address outside the image", [](ModuleImage& i) { putWords(i.code, 48, {0x100000}); }},
        {"file name outside the image", [](ModuleImage& i) { putWords(i.code, 56, {4000}); }},
        {"file name without its end", [](ModuleImage& i) { std::memset(i.code.data() + 32, 'a', 48); putWords(i.code, 48, {4, 7, 72}); }},
    });
}
