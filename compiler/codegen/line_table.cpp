#include "compiler/codegen/line_table.h"

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "compiler/image/elf_to_image.h"

namespace tarsk::compiler {
namespace {

using tarsk::kLineTableSection;

struct Mark {
    int label;
    int file;
    int line;
};

bool startsWith(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The quoted strings of a directive, still escaped as the assembler reads them.
std::vector<std::string> quoted(const std::string& text) {
    std::vector<std::string> strings;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        std::string s;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) s += text[i++];
            s += text[i];
        }
        strings.push_back(s);
    }
    return strings;
}

bool switchesSection(const std::string& text, size_t at) {
    for (const char* d : {".section", ".text", ".data", ".bss", ".pushsection", ".popsection", ".previous"})
        if (startsWith(text, at, d)) return true;
    return false;
}

}  // namespace

std::string withLineTable(const std::string& assembly) {
    std::istringstream in(assembly);
    std::ostringstream out;
    std::string unit;                  // the C file itself, named by the first ".file"
    std::map<int, std::string> files;  // ".file N" -> escaped path of a Basic file
    std::set<int> cFiles;              // ".file N" naming the C file
    std::vector<Mark> marks;
    int lastFile = -1, lastLine = -1;
    bool functionStart = false;
    std::string text;
    while (std::getline(in, text)) {
        out << text << '\n';
        size_t at = text.find_first_not_of(" \t");
        if (at == std::string::npos) continue;
        if (switchesSection(text, at)) {
            lastFile = lastLine = -1;
        } else if (at == 0 && text[0] != '.' && text.back() == ':') {
            functionStart = true;  // a function, or the cold part of one
            lastFile = lastLine = -1;
        } else if (startsWith(text, at, ".file")) {
            std::istringstream fields(text.substr(at + 5));
            int number = -1;
            std::vector<std::string> names = quoted(text);
            if (names.empty()) continue;
            std::string path = names.size() == 2 && !names[1].starts_with("/") ? names[0] + "/" + names[1] : names.back();
            if (!(fields >> number)) {
                unit = path;
            } else if (path == unit || path.ends_with("/" + unit)) {
                cFiles.insert(number);
            } else {
                files[number] = path;
            }
        } else if (startsWith(text, at, ".loc ") || startsWith(text, at, ".loc\t")) {
            std::istringstream fields(text.substr(at + 5));
            int file = 0, line = 0;
            if (!(fields >> file >> line)) continue;
            bool starts = functionStart;
            functionStart = false;
            // Code of the C file's own helpers: a helper function has no Basic line (an error
            // there belongs to its caller); inside Basic code the previous mark covers it.
            if (cFiles.count(file)) {
                if (!starts) continue;
                line = 0;
            } else if (!files.count(file) || line <= 0) {
                continue;
            }
            if (file == lastFile && line == lastLine) continue;  // the previous mark covers this code
            lastFile = file;
            lastLine = line;
            marks.push_back({int(marks.size()), line ? file : -1, line});
            out << ".Ltbl" << marks.back().label << ":\n";
        }
    }
    if (marks.empty()) return out.str();
    out << "\t.section " << kLineTableSection << ",\"a\"\n\t.balign 4\n";
    for (const Mark& m : marks)
        out << "\t.long .Ltbl" << m.label << ", " << m.line << ", " << (m.file < 0 ? "0" : ".Ltbf" + std::to_string(m.file)) << "\n";
    out << "\t.section .rodata.tb_files,\"a\"\n";
    for (const auto& [number, path] : files) out << ".Ltbf" << number << ":\n\t.asciz \"" << path << "\"\n";
    return out.str();
}

}  // namespace tarsk::compiler
