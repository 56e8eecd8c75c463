// Compile times of a large generated program, and run times of Basic programs
// against the same algorithms in C++.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "compiler/codegen/compile_program.h"
#include "compiler/frontend/program_loader.h"
#include "compiler/codegen/c_generation.h"
#include "runtime/host/registry.h"

namespace fs = std::filesystem;
using namespace tarsk::compiler;

namespace {

// Scratch folder for every benchmark in this run. The process id in the name keeps two runs on one
// machine apart, and main deletes the folder after all benchmarks finish.
const fs::path kWork = fs::temp_directory_path() / ("tarsk-compiler-bench-" + std::to_string(getpid()));

// Built once, on the first call, from the signature of every registered runtime command. All
// front-end and build benchmarks then share this table.
const CommandTable& commands() {
    static const CommandTable table = [] {
        CommandTable t;
        for (const tarsk::Registration& r : tarsk::allRegistrations()) t.add(r.signature);
        return t;
    }();
    return table;
}

// A program of about 30,000 lines: a main file including 10 files of 30 functions,
// each about 100 lines of loops, conditions, strings, arrays and objects.
std::string function(int file, int index, int variant) {
    // Names such as f3_17 (file 3, index 17) are unique across the whole program.
    std::string name = "f" + std::to_string(file) + "_" + std::to_string(index);
    // The variant becomes the starting value of total. Only f0_0 gets a nonzero variant, so
    // changing it alters one line of part0.tb.
    std::string s = "Function " + name + "%(n%, scale# = 1.5)\n  Local total = " + std::to_string(variant) + ", text$ = \"\"\n";
    // Each block is 15 lines (an 8-line If chain and a 7-line Select), so a function is 2 + 8 × 15
    // + 5 = 127 lines.
    for (int block = 0; block < 8; ++block) {
        s += "  For i = 1 To n\n    If i Mod 3 = " + std::to_string(block % 3) + " Then\n      total = total + i * " +
             std::to_string(block + 1) + "\n    ElseIf i > 100\n      total = total - 1\n    Else\n      text = text + Chr(65 + i)\n    EndIf\n";
        // table is the array dimensioned in main.tb. `i And 255` keeps the index in 0..255, which
        // matches Dim table(255).
        s += "    table(i And 255) = table(i And 255) + total\n    Select i And 3\n      Case 0 : total = total Xor 5\n      Case 1, 2 : total = total + Len(text)\n      Default : total = total * 2\n    End Select\n  Next\n";
    }
    // Walks every object of the Entry type that main.tb declares.
    s += "  For p.Entry = Each Entry\n    total = total + p\\value\n  Next\n  Return total * scale\nEnd Function\n";
    return s;
}

// Rewrites main.tb and part0.tb to part9.tb in full each time. The type and the array come before
// the Includes so the parts can use them.
void writeProgram(const fs::path& folder, int variant) {
    fs::create_directories(folder);
    std::ofstream main(folder / "main.tb");
    main << "Type Entry\n  Field value\n  Field name$\nEnd Type\nDim table(255)\n";
    for (int file = 0; file < 10; ++file) {
        main << "Include \"part" << file << ".tb\"\n";
        std::ofstream part(folder / ("part" + std::to_string(file) + ".tb"));
        // The ternary passes the variant to f0_0 alone; every other function gets 0.
        for (int index = 0; index < 30; ++index) part << function(file, index, file == 0 && index == 0 ? variant : 0);
    }
    main << "DebugLog f0_0(10)\n";
}

// Counts '\n' characters across each file directly in the folder; subfolders are not read.
size_t lineCount(const fs::path& folder) {
    size_t lines = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        lines += size_t(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }
    return lines;
}

// Measures only loading and C generation; the C compiler is not invoked. The files are written
// once, and each iteration starts with a fresh SourceFiles.
void BM_FrontEnd30kLines(benchmark::State& state) {
    fs::path folder = kWork / "large";
    writeProgram(folder, 1);
    for (auto _ : state) {
        SourceFiles files;
        auto program = loadProgram(files, (folder / "main.tb").string(), LoadOptions{}, commands());
        // Keeps the generated units from being discarded as unused.
        benchmark::DoNotOptimize(generateUnits(*program, files, CodegenOptions{}));
    }
    state.counters["lines"] = double(lineCount(folder));
}
BENCHMARK(BM_FrontEnd30kLines)->Unit(benchmark::kMillisecond);

// Only the native cache folder differs from the default options. The cold and warm benchmarks pass
// different folders so they never share cached objects.
CompileOptions cachedIn(const fs::path& cache) {
    CompileOptions options;
    options.native.cacheFolder = cache.string();
    return options;
}

// Processor seconds of the C compiler runs finished so far (the machine may be shared,
// so wall time alone says little).
double childSeconds() {
    // RUSAGE_CHILDREN counts only child processes that have ended and been waited for. The
    // difference of two readings therefore covers the compilers that finished in between.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Adds user and system time. For example, 1 s plus 250,000 µs gives 1.25.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Builds of the program with an empty cache, every unit compiled.
void coldBuilds(benchmark::State& state, const fs::path& program) {
    for (auto _ : state) {
        // Emptying the cache before each build makes every unit compile again.
        fs::remove_all(kWork / "cold-cache");
        double before = childSeconds();
        CompileResult result = compileProgram(program.string(), commands(), cachedIn(kWork / "cold-cache"));
        // The counters below are still written for a failed build.
        if (!result.ok) state.SkipWithError(result.error.c_str());
        // Sums front-end and generation time into a single figure.
        state.counters["front_end_s"] = result.frontEndSeconds + result.generateSeconds;
        state.counters["c_compiler_s"] = result.nativeSeconds;
        state.counters["c_compiler_cpu_s"] = childSeconds() - before;
        state.counters["units"] = result.compiledUnits;
    }
}

void BM_FullBuild30kLines(benchmark::State& state) {
    fs::path folder = kWork / "large";
    writeProgram(folder, 1);
    coldBuilds(state, folder / "main.tb");
}
BENCHMARK(BM_FullBuild30kLines)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RebuildAfterOneLineChange(benchmark::State& state) {
    fs::path folder = kWork / "large";
    writeProgram(folder, 1);
    // An untimed build of variant 1 fills warm-cache before the loop.
    compileProgram((folder / "main.tb").string(), commands(), cachedIn(kWork / "warm-cache"));
    // Starting at 2 and counting up makes every timed build see a new f0_0 line that differs from
    // whatever the cache holds.
    int variant = 2;
    for (auto _ : state) {
        // All eleven files are rewritten outside the timed region. Only part0.tb's contents differ
        // between rewrites.
        state.PauseTiming();
        writeProgram(folder, variant++);
        state.ResumeTiming();
        CompileResult result = compileProgram((folder / "main.tb").string(), commands(), cachedIn(kWork / "warm-cache"));
        if (!result.ok) state.SkipWithError(result.error.c_str());
        state.counters["recompiled_units"] = result.compiledUnits;
        state.counters["reused_units"] = result.reusedUnits;
    }
}
BENCHMARK(BM_RebuildAfterOneLineChange)->Unit(benchmark::kMillisecond)->Iterations(3);

// Pathological shapes for the C compiler: one huge literal, many functions, one long
// ElseIf chain, a long main program and one large Select. Each is built with a cold cache.
std::string largeProgram(const std::string& shape) {
    // An unknown shape name returns an empty program.
    std::string s;
    if (shape == "literal_1mb") {
        // 1 << 20 gives a literal of 1,048,576 characters.
        s = "text$ = \"" + std::string(1 << 20, 'x') + "\"\nDebugLog Len(text)\n";
    } else if (shape == "functions_20k") {
        // 20,000 four-line functions, 80,000 lines in all. The call below uses both the first and
        // the last function.
        for (int i = 0; i < 20000; ++i)
            s += "Function f" + std::to_string(i) + "%(a%)\n  If a > " + std::to_string(i) + " Then Return a - 1\n  Return a + " +
                 std::to_string(i) + "\nEnd Function\n";
        s += "DebugLog f0(1) + f19999(2)\n";
    } else if (shape == "elseif_20k") {
        s = "x = Rand(1, 20000)\nIf x = 0 Then\n  y = 1\n";
        // One If branch plus 19,999 ElseIf branches, 20,000 tests in total.
        for (int i = 1; i < 20000; ++i) s += "ElseIf x = " + std::to_string(i) + "\n  y = y + " + std::to_string(i) + "\n";
        s += "EndIf\nDebugLog y\n";
    } else if (shape == "debuglog_100k") {
        for (int i = 0; i < 100000; ++i) s += "DebugLog \"line " + std::to_string(i) + "\"\n";
    } else if (shape == "select_50k") {
        s = "x = Rand(1, 50000)\nSelect x\n";
        // Cases 0 to 49,999 in a single Select.
        for (int i = 0; i < 50000; ++i) s += "  Case " + std::to_string(i) + " : y = y + " + std::to_string(i) + "\n";
        s += "End Select\nDebugLog y\n";
    }
    return s;
}

void largeProgramBuild(benchmark::State& state, const char* shape) {
    // A folder per shape keeps the shapes from overwriting each other's main.tb.
    fs::path folder = kWork / shape;
    fs::create_directories(folder);
    // The temporary stream is flushed and closed at the end of this statement, before the build
    // reads the file.
    std::ofstream(folder / "main.tb") << largeProgram(shape);
    coldBuilds(state, folder / "main.tb");
}
BENCHMARK_CAPTURE(largeProgramBuild, literal_1mb, "literal_1mb")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(largeProgramBuild, functions_20k, "functions_20k")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(largeProgramBuild, elseif_20k, "elseif_20k")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(largeProgramBuild, debuglog_100k, "debuglog_100k")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(largeProgramBuild, select_50k, "select_50k")->Unit(benchmark::kSecond)->Iterations(1);

// Run times: each Basic kernel logs its own milliseconds; the C++ twin runs here.
double runBasicKernel(const std::string& name, std::string& result) {
    // Compiles the kernel from the TARSK_BENCH_KERNELS folder with the tarsk executable found
    // beside this one, then runs the image. Returns -1 if compiling fails or the pipe cannot open;
    // otherwise it returns the milliseconds parsed from the first output line, which stay -1 if
    // that line has no number.
    fs::path image = kWork / (name + ".tbm");
    std::string tarsk = fs::read_symlink("/proc/self/exe").parent_path() / "tarsk";
    std::string compile = tarsk + " compile " + TARSK_BENCH_KERNELS + "/" + name + ".tb -o " + image.string();
    if (std::system(compile.c_str()) != 0) return -1;
    std::string run = tarsk + " run --debug " + image.string();
    FILE* pipe = popen(run.c_str(), "r");
    if (!pipe) return -1;
    char line[256] = {};
    double millis = -1;
    // The first line is expected to read "<milliseconds> <result>".
    if (std::fgets(line, sizeof line, pipe)) {
        char value[200] = {};
        // %199s leaves room for the terminator in value. result is set only when both fields
        // parse.
        if (std::sscanf(line, "%lf %199s", &millis, value) == 2) result = value;
    }
    pclose(pipe);
    return millis;
}

// The iteration time is the kernel's own reported time, so compiling and process start-up are not
// counted.
void basicKernel(benchmark::State& state, const char* name) {
    fs::create_directories(kWork);
    for (auto _ : state) {
        std::string result;
        double millis = runBasicKernel(name, result);
        if (millis < 0) state.SkipWithError("the Basic kernel failed");
        state.SetIterationTime(millis / 1000);
        state.SetLabel("result " + result);
    }
}

template <typename Kernel>
void cppKernel(benchmark::State& state, Kernel kernel) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto result = kernel();
        benchmark::DoNotOptimize(result);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetLabel("result " + std::to_string(result));
    }
}

// noinline keeps each kernel a real call that the lambda cannot fold away.
int32_t __attribute__((noinline)) intLoop(int32_t n) {
    uint32_t sum = 0;
    // Sums in uint32_t so overflow wraps. The square is cast back to int32_t before `% 7`, so the
    // remainder can be negative: for i = 46341, i*i wraps to -2,147,479,015, whose remainder is
    // -3.
    for (int32_t i = 1; i <= n; ++i) sum += uint32_t(int32_t(uint32_t(i) * uint32_t(i)) % 7 + int32_t(uint32_t(i) >> 3));
    return int32_t(sum);
}

float __attribute__((noinline)) floatLoop(int32_t n) {
    float x = 0, y = 1;
    for (int32_t i = 1; i <= n; ++i) {
        // Everything stays in float (f suffixes). y settles at 0.5 and x approaches 500.
        x = x * 0.999f + y;
        y = y * 0.5f + 0.25f;
    }
    return x + y;
}

int32_t __attribute__((noinline)) arraySum(int32_t rounds) {
    std::vector<int32_t> values(1000000);
    // `i & 255` repeats 0..255. One round sums to 127,493,856, and 200 rounds wrap the unsigned
    // total.
    for (int32_t i = 0; i < 1000000; ++i) values[size_t(i)] = i & 255;
    uint32_t sum = 0;
    for (int32_t r = 0; r < rounds; ++r)
        for (int32_t i = 0; i < 1000000; ++i) sum += uint32_t(values[size_t(i)]);
    return int32_t(sum);
}

size_t __attribute__((noinline)) stringBuilding(int32_t n) {
    std::string text;
    for (int32_t i = 1; i <= n; ++i) {
        // `text + char` makes a new string each step rather than appending in place. Clearing at
        // 1,001 characters means n = 5,000,000 returns 5,000,000 mod 1001 = 5.
        text = text + char(65 + i % 26);
        if (text.size() > 1000) text.clear();
    }
    return text.size();
}

int32_t __attribute__((noinline)) objectWalk(int32_t count, int32_t rounds) {
    struct Node {
        int32_t value;
        float weight;
    };
    // A std::list puts each node in its own allocation, so the walk follows pointers.
    std::list<Node> nodes;
    for (int32_t i = 1; i <= count; ++i) nodes.push_back({i & 1023, 0});
    uint32_t sum = 0;
    for (int32_t r = 0; r < rounds; ++r)
        for (const Node& n : nodes) sum += uint32_t(n.value);
    return int32_t(sum);
}

// Each Basic kernel is registered beside its C++ twin with the same manual timing and 3
// iterations.
BENCHMARK_CAPTURE(basicKernel, int_loop, "int_loop")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cppKernel, int_loop, [] { return intLoop(200000000); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(basicKernel, float_loop, "float_loop")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cppKernel, float_loop, [] { return floatLoop(200000000); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(basicKernel, array_sum, "array_sum")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cppKernel, array_sum, [] { return arraySum(200); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(basicKernel, string_building, "string_building")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cppKernel, string_building, [] { return stringBuilding(5000000); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(basicKernel, object_walk, "object_walk")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cppKernel, object_walk, [] { return objectWalk(100000, 300); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deletes all scratch output: generated programs, caches and kernel images.
    fs::remove_all(kWork);
    return 0;
}
