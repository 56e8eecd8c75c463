// tarsk: the tool that turns programs into module images and runs them.
#include <cstdio>
#include <cstring>

#include "compiler/driver/driver_commands.h"

namespace {

// One subcommand of the tool: the name compared with the first argument, the handler given the
// arguments after it, and the line shown in the usage listing.
struct Subcommand {
    const char* name;
    int (*run)(const tarsk::Arguments&);
    const char* usage;
};

// The order of this table is the order of the usage listing. The first entry whose name matches
// the command runs.
const Subcommand kSubcommands[] = {
    {"compile", tarsk::compileCommand, "compile [--debug] PROGRAM.tb -o IMAGE.tbm  compile a program to a module image"},
    {"image", tarsk::imageCommand, "image OBJECT.o -o IMAGE.tbm      convert a compiled object to a module image"},
    {"build", tarsk::buildSourceOrImage,
     "build IMAGE.tbm|PROGRAM.tb -o PROGRAM [--usage TEXT]  write a standalone executable (TEXT: what PROGRAM --help prints)"},
    {"run", tarsk::runSourceOrImage, "run [--debug] IMAGE.tbm|PROGRAM.tb [ARGS...]  run a module image or a program"},
    {"commands", tarsk::commandsCommand, "commands [--c-header]            list every registered command"},
};

// Both "--help" and "-h" count as a request for help.
bool isHelp(const char* argument) { return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0; }

const char kEnvironment[] =
    "\nEnvironment:\n"
    "  TARSK_CACHE             compiled programs' cache (default $XDG_CACHE_HOME/tarsk, ~/.cache/tarsk)\n"
    "  tarskpath               folder whose userlibs/ holds declaration files and libraries\n"
    "  TARSK_VIRTUAL_CLOCK_MS  the clock advances exactly this many milliseconds per Flip\n"
    "  TARSK_AUDIO_OUTPUT      sound output: device, null or offline (default: the device, else none)\n"
    "  TARSK_AUDIO_RECORD      file that the offline sound output is written to (WAV)\n"
    "  TARSK_SOUNDFONT         General MIDI sound font for MIDI music\n"
    "  TARSK_CD_IMAGES         CD images (a list separated by \":\") read as more CD drives\n"
    "  TARSK_MULTIPLAY_PORT    TCP port of network sessions\n"
    "  DISPLAY                 the X display windows open on (none: no window, text to the terminal)\n";

// Asked for, the usage goes to standard output and the tool succeeds.
int usage(FILE* out, int status) {
    // Every subcommand's usage line is printed. The environment variables follow only when help
    // was asked for, that is when the status is 0.
    std::fputs("usage: tarsk COMMAND ...\n", out);
    for (const Subcommand& s : kSubcommands) std::fprintf(out, "  tarsk %s\n", s.usage);
    if (status == 0) std::fputs(kEnvironment, out);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // With no command at all, the usage goes to standard error and the tool fails with status 2.
    if (argc < 2) return usage(stderr, 2);
    if (isHelp(argv[1])) return usage(stdout, 0);
    for (const Subcommand& s : kSubcommands) {
        if (std::strcmp(argv[1], s.name) != 0) continue;
        // Help given right after the subcommand prints only that subcommand's usage line and
        // succeeds. Help placed later is passed to the handler like any other argument.
        if (argc > 2 && isHelp(argv[2])) {
            std::printf("usage: tarsk %s\n", s.usage);
            return 0;
        }
        // The handler gets argv[2] up to the end, without the tool's name and the subcommand.
        return s.run(tarsk::Arguments(argv + 2, argv + argc));
    }
    // An unknown command prints the usage to standard error and gives status 2, as a missing one
    // does.
    return usage(stderr, 2);
}
