// Pooled strings and objects against the standard library, in the same run.
// Each pooled benchmark reports heap_calls: calls of operator new per iteration.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "heap_counter.h"
#include "runtime/host/arena.h"
#include "runtime/language/objects.h"
#include "runtime/language/strings.h"
#include "runtime/language/words.h"

using namespace tarsk;

namespace {

// kAvgIterations divides the total by the iteration count, so 640 calls over 320 iterations report
// 2.
void reportHeapCalls(benchmark::State& state, uint64_t before) {
    state.counters["heap_calls"] =
        benchmark::Counter(double(bench::heapCalls() - before), benchmark::Counter::kAvgIterations);
}

// A literal's constant, as compiled code gets it: made on the first use of its place.
tbString* literal(tbString** slot, const char* text) {
    // Only the first call makes the string; later calls return the pointer kept in the slot.
    if (!*slot) *slot = __tbStrLiteral(text);
    return *slot;
}

// "name" + "42" made and released, as compiled code does for a string expression.
void PooledShortStrings(benchmark::State& state) {
    // Sets up the string pool before any pooled string is made.
    stringsCreate();
    tbString* name = nullptr;
    tbString* number = nullptr;
    uint64_t before = bench::heapCalls();
    for (auto _ : state) {
        // Hiding the slots from the optimiser stops the cached literals from being folded into
        // constants.
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(number);
        tbString* joined = __tbStrConcat(literal(&name, "name"), literal(&number, "42"));
        benchmark::DoNotOptimize(joined);
        // Each joined string is released before the next is made, so after the first iteration
        // heap_calls shows whether concatenation still reaches operator new.
        __tbStrRelease(joined);
    }
    reportHeapCalls(state, before);
}
BENCHMARK(PooledShortStrings);

void StdShortStrings(benchmark::State& state) {
    const char* name = "name";
    const char* number = "42";
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(number);
        std::string joined(name);
        joined += std::string(number);
        benchmark::DoNotOptimize(joined.data());
    }
}
BENCHMARK(StdShortStrings);

// A type of five integer fields, its descriptor below 4 GiB as compiled code has it.
tbObjType* fiveFieldType() {
    // Built once, on first use. The lambda sets the second and third words of both list headers to
    // point back at the header itself, sets five fields, and writes the five field-type words from
    // word 12 on.
    static tbObjType* type = [] {
        auto* words = static_cast<uint32_t*>(arenaAlloc(sizeof(tbObjType) + 5 * 4));
        auto* t = reinterpret_cast<tbObjType*>(words);
        t->tag = kObjectTag;
        t->used = {0, toWord(&t->used), toWord(&t->used), 0, -1};
        t->free = {0, toWord(&t->free), toWord(&t->free), 0, -1};
        t->fieldCount = 5;
        for (int i = 0; i < 5; ++i) words[12 + i] = toWord(&__tbIntType);
        return t;
    }();
    return type;
}

// Five header words, then five ints, 40 bytes in all: the plain-struct counterpart of a five-field
// object for the heap comparison.
struct FiveFields {
    uint32_t header[5];
    int32_t fields[5];
};

void PooledObjectNewDelete(benchmark::State& state) {
    tbObjType* type = fiveFieldType();
    // The heap counter is read after this, so only reuse of the block is counted.
    __tbObjDelete(__tbObjNew(type));  // the first block
    uint64_t before = bench::heapCalls();
    for (auto _ : state) {
        tbObject* object = __tbObjNew(type);
        benchmark::DoNotOptimize(object);
        __tbObjDelete(object);
    }
    reportHeapCalls(state, before);
}
BENCHMARK(PooledObjectNewDelete);

void HeapStructNewDelete(benchmark::State& state) {
    for (auto _ : state) {
        auto* record = new FiveFields{};
        benchmark::DoNotOptimize(record);
        delete record;
    }
}
BENCHMARK(HeapStructNewDelete);

constexpr int kObjects = 100000;

void ForEachCounted(benchmark::State& state) {
    tbObjType* type = fiveFieldType();
    // The type is static and shared across benchmarks, so objects left from an earlier run are
    // removed before the 100,000 are made.
    __tbObjDeleteEach(type);
    // + 1 steps past the object header to the first field, which gets the object's number i.
    for (int i = 0; i < kObjects; ++i) reinterpret_cast<int32_t*>(__tbObjNew(type) + 1)[0] = i;
    uint64_t before = bench::heapCalls();
    for (auto _ : state) {
        uint32_t variable = 0;
        int64_t sum = 0;
        // The sum of 0 to 99,999 is 4,999,950,000, past the int32 range, hence the 64-bit total.
        for (int32_t more = __tbObjEachFirst(&variable, type); more; more = __tbObjEachNext(&variable))
            sum += fromWord<int32_t>(fromWord<tbObject>(variable)->fields)[0];
        benchmark::DoNotOptimize(sum);
    }
    reportHeapCalls(state, before);
    // Removes the objects so the next benchmark starts from an empty type.
    __tbObjDeleteEach(type);
}
BENCHMARK(ForEachCounted);

void ForEachUncounted(benchmark::State& state) {
    tbObjType* type = fiveFieldType();
    __tbObjDeleteEach(type);
    for (int i = 0; i < kObjects; ++i) reinterpret_cast<int32_t*>(__tbObjNew(type) + 1)[0] = i;
    for (auto _ : state) {
        uint32_t variable = 0;
        int64_t sum = 0;
        // The same walk through the second pair of iteration calls, with no heap count taken.
        for (int32_t more = __tbObjEachFirst2(&variable, type); more; more = __tbObjEachNext2(&variable))
            sum += fromWord<int32_t>(fromWord<tbObject>(variable)->fields)[0];
        benchmark::DoNotOptimize(sum);
    }
    __tbObjDeleteEach(type);
}
BENCHMARK(ForEachUncounted);

void VectorWalk(benchmark::State& state) {
    // A contiguous array of the same records, the baseline for walking 100,000 of them.
    std::vector<FiveFields> records(kObjects);
    for (int i = 0; i < kObjects; ++i) records[size_t(i)].fields[0] = i;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const FiveFields& record : records) sum += record.fields[0];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(VectorWalk);

}  // namespace

BENCHMARK_MAIN();
