/*
 * Reads a program's main source file, pulls in included files on demand through a loader callback
 * given to the parser, then adds every ".decls" file from the declaration folders before analysis
 * runs. Each file's text is added to the shared SourceFiles table, and the index it returns is the
 * file number used in error locations. Includes are deduplicated by canonical path in a set that
 * starts with the main file, so a file reached twice, or the main file itself, is loaded once.
 * Declaration folders are read in the given order, and the files within one folder in sorted path
 * order.
 */
#include "compiler/frontend/program_loader.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "compiler/frontend/analyzer.h"
#include "compiler/frontend/library_declarations.h"
#include "compiler/frontend/parser.h"
#include "runtime/io/path_resolution.h"

namespace tarsk::compiler {
namespace fs = std::filesystem;

namespace {

// Binary mode passes line endings to the parser unchanged. Fails only when the file cannot be
// opened or the read hits a stream error; an empty file succeeds with empty text.
bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) return false;
    text = contents.str();
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a UTF-8 byte-order mark
    return true;
}

// Key for the include set: weakly_canonical resolves "..", "." and symlinks even when the tail of
// the path does not exist. On failure it falls back to the lexically normalized path, so two
// spellings of one file may then count as different files.
std::string identity(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal().string() : canonical.string();
}

}  // namespace

// The main file's folder comes first, or "." when the path has no folder part (e.g. "main.tb").
// "userlibs" under the tarskpath environment variable is added only when that variable is set and
// non-empty.
std::vector<std::string> defaultDeclarationFolders(const std::string& mainPath) {
    std::vector<std::string> folders;
    fs::path folder = fs::path(mainPath).parent_path();
    folders.push_back(folder.empty() ? "." : folder.string());
    if (const char* tarskpath = std::getenv("tarskpath"); tarskpath && *tarskpath)
        folders.push_back((fs::path(tarskpath) / "userlibs").string());
    return folders;
}

std::unique_ptr<Program> loadProgram(SourceFiles& files, const std::string& mainPath, const LoadOptions& options,
                                     const CommandTable& commands) {
    auto program = std::make_unique<Program>();
    std::string text;
    // The path is still registered, with empty text, so that the error has a valid file number to
    // point at.
    if (!readText(mainPath, text)) {
        int file = files.add(mainPath, "");
        throw CompileError({file, 0, 0}, "cannot read the program file");
    }
    int mainFile = files.add(mainPath, std::move(text));
    std::set<std::string> included = {identity(mainPath)};
    // The parser calls this for each include. It returns -1 when the file was already loaded. The
    // name is resolved against the including file's folder, not the working directory.
    IncludeLoader loader = [&](const std::string& name, const Location& at) {
        // Included names follow the rules of the file commands: either separator, any case.
        fs::path path = resolvePath((fs::path(files[at.file].path).parent_path() / normalizedPath(name)).string());
        if (!included.insert(identity(path)).second) return -1;
        std::string contents;
        if (!readText(path.string(), contents)) throw CompileError(at, "cannot read the included file '" + name + "'");
        return files.add(path.lexically_normal().string(), std::move(contents));
    };
    program->parsed = parseProgram(files, mainFile, loader);

    // Folders after the first pass true to parseLibraryDeclarations. Because the directory
    // iterator is given an error code, a missing folder yields no entries instead of throwing.
    // Unreadable declaration files are skipped without an error.
    for (size_t i = 0; i < options.declarationFolders.size(); ++i) {
        std::error_code error;
        std::vector<fs::path> declarations;
        for (const auto& entry : fs::directory_iterator(options.declarationFolders[i], error))
            if (entry.path().extension() == ".decls") declarations.push_back(entry.path());
        // Sorting fixes the load order regardless of the order the directory listing returns.
        std::sort(declarations.begin(), declarations.end());
        for (const fs::path& path : declarations) {
            std::string contents;
            if (!readText(path.string(), contents)) continue;
            int file = files.add(path.string(), std::move(contents));
            parseLibraryDeclarations(files, file, *program, i > 0);
        }
    }
    // Analysis runs only once the program and all declarations are parsed.
    analyzeProgram(*program, commands);
    return program;
}

}  // namespace tarsk::compiler
