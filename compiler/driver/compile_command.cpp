// tarsk compile, and the source forms of tarsk run and tarsk build.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compiler/codegen/compile_program.h"
#include "compiler/driver/driver_commands.h"
#include "runtime/host/debug_monitor.h"
#include "runtime/host/image/image_runner.h"
#include "runtime/host/registry.h"
#include "runtime/host/resource.h"
#include "runtime/host/system_paths.h"

namespace tarsk {
namespace {

// Prints the message to standard error behind "tarsk: " and gives the exit status 1, so callers
// can write "return fail(...)".
int fail(const std::string& message) {
    std::fprintf(stderr, "tarsk: %s\n", message.c_str());
    return 1;
}

// The test ignores case, so "GAME.TB" counts as source. The path must be longer than the suffix,
// so a bare ".tb" does not count.
bool isSource(const std::string& path) {
    return path.size() > 3 && strcasecmp(path.c_str() + path.size() - 3, ".tb") == 0;
}

// The commands of this runtime, from its own registration table.
const compiler::CommandTable& runtimeCommands() {
    // The table is built once, on the first call, from the signature of every registration. Every
    // later compile in the same process shares it.
    static const compiler::CommandTable table = [] {
        compiler::CommandTable commands;
        for (const Registration& r : allRegistrations()) commands.add(r.signature);
        return commands;
    }();
    return table;
}

// The outcome of parsing the arguments of compile, run or build. It holds the code generation
// options set by flags, the program file, the output and usage files, and run's program arguments.
struct SourceArguments {
    compiler::CompileOptions options;
    std::string input;
    std::string output;
    std::string usage;  // build: the usage text's file
    Arguments rest;     // program arguments of run
};

// Options before the program file; "-o FILE" anywhere for compile and build, "--usage FILE"
// for build.
bool parseSourceArguments(const Arguments& args, bool takesOutput, SourceArguments& parsed, bool takesUsage = false) {
    // Once the input is known, run (which takes no output) passes every later argument to the
    // program, even one that starts with '-'. Compile and build keep parsing after the input.
    // There a second file name, an unknown option or a trailing "-o" with nothing after it ends in
    // failure.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!parsed.input.empty() && !takesOutput) {
            parsed.rest.push_back(a);
        } else if (a == "--debug") {
            parsed.options.codegen.debug = true;
        } else if (a == "--no-bounds-checks") {
            parsed.options.codegen.boundsChecks = false;
        } else if (a == "-o" && takesOutput && i + 1 < args.size()) {
            parsed.output = args[++i];
        } else if (a == "--usage" && takesUsage && i + 1 < args.size()) {
            parsed.usage = args[++i];
        } else if (parsed.input.empty() && !a.empty() && a[0] != '-') {
            parsed.input = a;
        } else {
            return false;
        }
    }
    // Compile and build need both a program file and an output. Run needs only the program file.
    return !parsed.input.empty() && (!takesOutput || !parsed.output.empty());
}

// "cannot read nofile.tb: No such file or directory" for a program file that cannot be read.
bool readable(const std::string& path) {
    // The file is opened and one byte is read. This catches a file that opens but cannot be read,
    // such as a directory, before compiling starts.
    int file = open(path.c_str(), O_RDONLY);
    char first;
    bool ok = file >= 0 && read(file, &first, 1) >= 0;
    // errno is saved before close, which could overwrite it. It is only reported when the open or
    // the read failed.
    int reason = errno;
    if (file >= 0) close(file);
    if (!ok) fail("cannot read " + path + ": " + std::strerror(reason));
    return ok;
}

bool compileSource(const SourceArguments& parsed, std::vector<uint8_t>& image) {
    if (!readable(parsed.input)) return false;
    // The program is compiled against the commands this runtime registers. A name is therefore
    // known as a command exactly when this binary can run it.
    compiler::CompileResult result = compiler::compileProgram(parsed.input, runtimeCommands(), parsed.options);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return false;
    }
    image = std::move(result.image);
    return true;
}

// Only the two code generation flags are skipped. The first other argument alone decides, so "run
// --debug game.tb" compiles the source, while "run game.tbm" goes to the image command.
bool firstFileIsSource(const Arguments& args) {
    for (const std::string& a : args)
        if (a != "--debug" && a != "--no-bounds-checks") return isSource(a);
    return false;
}

}  // namespace

int compileCommand(const Arguments& args) {
    SourceArguments parsed;
    if (!parseSourceArguments(args, true, parsed))
        return fail("usage: tarsk compile [--debug] [--no-bounds-checks] PROGRAM.tb -o IMAGE.tbm");
    std::vector<uint8_t> image;
    if (!compileSource(parsed, image)) return 1;
    if (!writeFile(parsed.output, image)) return fail("cannot write " + parsed.output);
    return 0;
}

int runSourceOrImage(const Arguments& args) {
    if (!firstFileIsSource(args)) return runCommand(args);
    SourceArguments parsed;
    if (!parseSourceArguments(args, false, parsed))
        return fail("usage: tarsk run [--debug] [--no-bounds-checks] PROGRAM.tb [ARGUMENTS...]");
    std::vector<uint8_t> image;
    if (!compileSource(parsed, image)) return 1;
    std::string arguments;
    // The program arguments are joined into one string, separated by single spaces.
    for (const std::string& a : parsed.rest) arguments += (arguments.empty() ? "" : " ") + a;
    // Without --debug no monitor is attached. With it, an error the console monitor reported turns
    // the exit status into 1, whatever status the program returned.
    if (!parsed.options.codegen.debug) return runModuleImage(image, arguments, nullptr);
    ConsoleMonitor monitor;
    int status = runModuleImage(image, arguments, &monitor);
    return monitor.errorReported() ? 1 : status;
}

int buildSourceOrImage(const Arguments& args) {
    // A source file is compiled in memory, and the image is attached to the runtime without being
    // written anywhere first.
    if (!firstFileIsSource(args)) return buildCommand(args);
    SourceArguments parsed;
    if (!parseSourceArguments(args, true, parsed, true))
        return fail("usage: tarsk build [--no-bounds-checks] PROGRAM.tb -o EXECUTABLE [--usage TEXT]");
    std::vector<uint8_t> image;
    if (!compileSource(parsed, image)) return 1;
    std::string error;
    if (!writeStandaloneProgram(parsed.output, image, parsed.usage, error)) return fail(error);
    return 0;
}

}  // namespace tarsk
