/*
 * Compiles C units into one serialized module image with the system C compiler and linker. Objects
 * are reused from an on-disk cache keyed by the compiler, its flags and each unit's text. Uncached
 * units are written to a per-process work folder, compiled to assembly by parallel child
 * processes, given their line table, assembled and moved into the cache. All objects are then
 * combined with ld -r and converted by elfToImage. Only the first failure is reported, in
 * result.error, and the work folder is removed at the end whether or not the build succeeded.
 */
#include "compiler/codegen/native_build.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "compiler/codegen/line_table.h"
#include "compiler/image/elf_to_image.h"
#include "runtime/host/image/module_image.h"

// The environment handed to each spawned compiler and linker.
extern char** environ;

namespace tarsk::compiler {
namespace fs = std::filesystem;

namespace {

// 64-bit FNV-1a over the bytes; the seed parameter lets hexKey derive a second hash.
uint64_t fnv1a(const std::string& text, uint64_t hash = 0xcbf29ce484222325ull) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Two 64-bit hashes, the second seeded with the halves of the first seed swapped, printed as 32
// hex digits to name a cache entry.
std::string hexKey(const std::string& text) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%016llx%016llx", static_cast<unsigned long long>(fnv1a(text)),
                  static_cast<unsigned long long>(fnv1a(text, 0x84222325cbf29ce4ull)));
    return buffer;
}

bool readText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return !in.bad();
}

bool writeText(const fs::path& path, const std::string& text) {
    fs::path temporary = path;
    // The text is written under a name carrying the process id and then renamed into place, so
    // concurrent builds never read a half-written file.
    temporary += ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary);
        if (!out.write(text.data(), std::streamsize(text.size()))) return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

// A started program whose standard error goes to a file.
struct Child {
    pid_t pid = -1;
    size_t unit = 0;
};

pid_t spawn(const std::vector<std::string>& argv, const fs::path& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error goes to the errors file, truncated, to collect diagnostics; standard output
    // is discarded.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks the program up on PATH; a failed start gives -1, which callers treat as
    // failure without waiting.
    int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

bool waitFor(pid_t pid) {
    int status = 0;
    // Waits again when a signal interrupts; only a normal exit with status 0 counts as success.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first diagnostic of the C compiler, placed by the line directives at Basic source.
std::string internalError(const std::string& unit, const std::string& diagnostics) {
    std::istringstream lines(diagnostics);
    std::string line, first;
    while (std::getline(lines, line)) {
        if (first.empty() && !line.empty()) first = line;
        // For a line such as "a.tb:12:5: error: x", the column is dropped, giving "internal
        // compiler error at a.tb:12: x"; a place with a single colon is kept whole.
        size_t error = line.find(": error: ");
        if (error == std::string::npos) continue;
        std::string where = line.substr(0, error);
        size_t column = where.rfind(':');
        size_t lineNumber = column == std::string::npos ? std::string::npos : where.rfind(':', column - 1);
        if (lineNumber != std::string::npos) where = where.substr(0, column);
        return "internal compiler error at " + where + ": " + line.substr(error + 9) +
               " (please report this compiler bug)";
    }
    // With no ": error: " line, the first non-empty line of the diagnostics stands for the
    // failure.
    return "internal compiler error in unit " + unit + ": " + (first.empty() ? "the C compiler failed" : first) +
           " (please report this compiler bug)";
}

std::string tool(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // An unset or empty variable gives the fallback.
    return value && *value ? value : fallback;
}

}  // namespace

std::string defaultCacheFolder() {
    // TARSK_CACHE comes first, then XDG_CACHE_HOME/tarsk, then ~/.cache/tarsk, then a per-user
    // folder in the temporary directory.
    if (const char* cache = std::getenv("TARSK_CACHE"); cache && *cache) return cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return (fs::path(xdg) / "tarsk").string();
    if (const char* home = std::getenv("HOME"); home && *home) return (fs::path(home) / ".cache" / "tarsk").string();
    return (fs::temp_directory_path() / ("tarsk-cache-" + std::to_string(getuid()))).string();
}

const std::vector<std::string>& cCompilerFlags() {
    static const std::vector<std::string> flags = {
        "-std=gnu11", "-O2", "-fno-pic", "-mcmodel=small", "-ffreestanding", "-fasynchronous-unwind-tables",
        "-fvect-cost-model=cheap", "-fno-stack-protector", "-fcf-protection=none", "-fno-jump-tables", "-fwrapv",
        "-fno-tree-loop-distribute-patterns", "-fno-ident", "-g1", "-w",
        // Recursion keeps its calls, so that runaway recursion ends in a stack overflow.
        "-fno-optimize-sibling-calls",
        // Failure calls of different lines stay apart, so that the line table tells them apart.
        "-fno-crossjumping", "-fno-tree-tail-merge"};
    return flags;
}

NativeBuildResult buildImage(const std::vector<CUnit>& units, const NativeBuildOptions& options) {
    NativeBuildResult result;
    fs::path cache = options.cacheFolder.empty() ? defaultCacheFolder() : options.cacheFolder;
    std::error_code error;
    fs::create_directories(cache / "objects", error);
    fs::path work = cache / ("build-" + std::to_string(getpid()));
    fs::create_directories(work, error);
    if (error) {
        result.error = "cannot create the cache folder " + cache.string() + ": " + error.message();
        return result;
    }
    std::string compiler = tool("TARSK_CC", "cc");
    std::string flagText;
    for (const std::string& f : cCompilerFlags()) flagText += f + " ";

    // Units whose exact text was compiled before are taken from the cache.
    std::vector<fs::path> objects;
    std::vector<size_t> pending;
    for (size_t i = 0; i < units.size(); ++i) {
        // The key covers the compiler name, the flags and the text, so a change to any of them
        // misses the cache; the stored .c copy is compared in full, so a hash collision is
        // compiled afresh.
        fs::path base = cache / "objects" / hexKey(compiler + "\n" + flagText + "\n" + units[i].text);
        objects.push_back(base.string() + ".o");
        std::string cached;
        if (fs::exists(objects.back()) && readText(base.string() + ".c", cached) && cached == units[i].text)
            ++result.reused;
        else
            pending.push_back(i);
    }

    // A jobs count of zero or less means one job per hardware thread, and at least one.
    int jobs = options.jobs > 0 ? options.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<Child> running;
    std::string failure;
    // Each unit is compiled to assembly, given its line table and assembled.
    auto finish = [&](const Child& child) {
        std::string stem = std::to_string(child.unit);
        fs::path errors = work / (stem + ".err");
        fs::path object = work / (stem + ".o");
        fs::path assembly = work / (stem + ".s");
        std::string diagnostics, text;
        // Only the first failure is kept; the other units are still waited for, so no child is
        // left running.
        if (!waitFor(child.pid)) {
            readText(errors, diagnostics);
            if (failure.empty()) failure = internalError(units[child.unit].name, diagnostics);
            return;
        }
        pid_t assembler = -1;
        // The assembly is rewritten in place with its line table before it is assembled, using the
        // same errors file.
        if (readText(assembly, text) && writeText(assembly, withLineTable(text)))
            assembler = spawn({compiler, "-c", assembly.string(), "-o", object.string()}, errors);
        if (assembler < 0 || !waitFor(assembler)) {
            readText(errors, diagnostics);
            if (failure.empty()) failure = "internal compiler error: assembling unit " + units[child.unit].name + " failed: " + diagnostics;
            return;
        }
        std::error_code renameError;
        // A cache hit needs both the .o and a matching .c, and the .c is written last, after the
        // object has been moved in.
        fs::rename(object, objects[child.unit], renameError);
        fs::path source = objects[child.unit];
        source.replace_extension(".c");
        writeText(source, units[child.unit].text);
        ++result.compiled;
    };
    for (size_t unit : pending) {
        fs::path source = work / (std::to_string(unit) + ".c");
        if (!writeText(source, units[unit].text)) {
            failure = "cannot write " + source.string();
            break;
        }
        // At the jobs limit, the oldest child is finished first, in start order, before another
        // one starts.
        if (int(running.size()) >= jobs) {
            finish(running.front());
            running.erase(running.begin());
        }
        std::vector<std::string> argv = {compiler};
        argv.insert(argv.end(), cCompilerFlags().begin(), cCompilerFlags().end());
        argv.insert(argv.end(), {"-S", source.string(), "-o", (work / (std::to_string(unit) + ".s")).string()});
        pid_t pid = spawn(argv, work / (std::to_string(unit) + ".err"));
        if (pid < 0) {
            failure = "cannot start the C compiler '" + compiler + "'";
            break;
        }
        running.push_back({pid, unit});
    }
    // Children already started are finished even after a failure has stopped the loop.
    for (const Child& child : running) finish(child);

    fs::path linked = work / "program.o";
    if (failure.empty()) {
        // ld -r joins the cached and the fresh objects, in unit order, into one relocatable object
        // for elfToImage.
        std::vector<std::string> argv = {tool("TARSK_LD", "ld"), "-r", "-o", linked.string()};
        for (const fs::path& o : objects) argv.push_back(o.string());
        pid_t pid = spawn(argv, work / "link.err");
        if (pid < 0 || !waitFor(pid)) {
            std::string diagnostics;
            readText(work / "link.err", diagnostics);
            failure = "internal compiler error: combining the objects failed: " + diagnostics;
        }
    }
    if (failure.empty()) {
        std::string object;
        ModuleImage image;
        std::string imageError;
        if (!readText(linked, object)) {
            failure = "cannot read " + linked.string();
        } else if (!elfToImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(object.data()), object.size()), image, imageError)) {
            failure = "internal compiler error: " + imageError + " (please report this compiler bug)";
        } else {
            result.image = serializeImage(image);
            result.ok = true;
        }
    }
    // The work folder is removed in every case; the cached objects and sources stay.
    fs::remove_all(work, error);
    result.error = failure;
    return result;
}

}  // namespace tarsk::compiler
