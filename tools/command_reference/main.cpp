// tarsk-command-reference: writes the signature line of every entry of the command
// reference and the one-page sheet from the registration table, and names the commands
// with no entry and the entries with no command. With --check it only reports, also the
// lines and the sheet that are out of date. Usage: tarsk-command-reference [--check] DOCS/commands
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/command_reference/command_reference.h"

int main(int argc, char** argv) {
    bool checkOnly = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !checkOnly) {
        std::fputs("usage: tarsk-command-reference [--check] DOCS/commands\n", stderr);
        return 2;
    }
    std::string folder = argv[argc - 1];
    int problems = 0;
    const auto modules = tarsk::reference::registeredModules();
    for (const auto& module : modules) {
        std::string path = folder + "/" + module.name + ".md";
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) std::cerr << path << ": no such file\n";
        auto check = tarsk::reference::checkFile(module, text.str());
        for (const auto& name : check.missing) std::cerr << path << ": no entry for " << name << "\n";
        for (const auto& name : check.unknown) std::cerr << path << ": " << name << " is not a command of " << module.name << "\n";
        problems += int(check.missing.size() + check.unknown.size() + (!in ? 1 : 0));
        if (checkOnly) {
            for (const auto& name : check.stale) std::cerr << path << ": signature line of " << name << " is out of date\n";
            problems += int(check.stale.size());
        } else if (in && !check.stale.empty()) {
            std::ofstream(path) << check.updated;
        }
    }
    std::string sheetPath = folder + "/" + tarsk::reference::kSheetFile;
    std::string sheet = tarsk::reference::commandSheet(modules);
    std::ifstream in(sheetPath);
    std::stringstream current;
    current << in.rdbuf();
    if (current.str() != sheet) {
        if (checkOnly) {
            std::cerr << sheetPath << ": out of date\n";
            ++problems;
        } else {
            std::ofstream(sheetPath) << sheet;
        }
    }
    return problems ? 1 : 0;
}
