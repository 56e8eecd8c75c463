// Memory, text and randomness: reads of program addresses, a text into a bank,
// Latin-1 lower case, and the library's own seeded random numbers.
#include <mutex>
#include <random>

#include "program_memory.h"

using namespace kestrova;

namespace {

std::mutex randomLock;
std::mt19937 randomSource{12345};

char lowerLatin1(unsigned char c) {
    bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return char(upper ? c + 32 : c);
}

}  // namespace

// The int32 at a program address (a bank's memory is peekyint(bank + 4)); 0 when the
// address is not readable.
KV_EXPORT int32_t peekyint(int32_t address) {
    int32_t value = 0;
    return readProgramMemory(uint32_t(address), &value, sizeof value) ? value : 0;
}

KV_EXPORT int32_t Peekybyte(int32_t address) {
    uint8_t value = 0;
    return readProgramMemory(uint32_t(address), &value, sizeof value) ? value : 0;
}

// Copies the text and a terminating zero into the bank, cut to fit; the number of text
// bytes copied, or -1 when the bank cannot hold even the terminating zero.
KV_EXPORT int32_t StringToBank2(int32_t bank, const char* text) {
    BankView view(bank);
    if (!view.holds(0, 1)) return -1;
    size_t length = text ? std::strlen(text) : 0;
    if (length > view.size() - 1) length = view.size() - 1;
    if (length) std::memcpy(view.data(), text, length);
    view.data()[length] = 0;
    return int32_t(length);
}

KV_EXPORT const char* Lowercase(const char* text) {
    std::string lowered = text ? text : "";
    for (char& c : lowered) c = lowerLatin1(static_cast<unsigned char>(c));
    return stringResult(lowered);
}

KV_EXPORT void SeedRand(int32_t seed) {
    std::lock_guard<std::mutex> hold(randomLock);
    randomSource.seed(uint32_t(seed));
}

// A random integer from 0 to n inclusive (0 for n below 1).
KV_EXPORT int32_t RandMax(int32_t n) {
    if (n < 1) return 0;
    std::lock_guard<std::mutex> hold(randomLock);
    return std::uniform_int_distribution<int32_t>(0, n)(randomSource);
}
