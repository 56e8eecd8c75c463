// The reference files against the registration table (see command_reference.h).
#include "tools/command_reference/command_reference.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "runtime/host/registry.h"

namespace tarsk {
// Linked first, under the name "system", by registeredModules.
void linkSystemCommands(Registrar registrar);
}

namespace tarsk::reference {
namespace {

// A sigil gives a result or parameter type and also ends the name before it.
bool isSigil(char c) { return c == '%' || c == '#' || c == '$'; }

// The name runs from after an optional leading result sigil up to the next sigil, e.g. "#abs%x"
// gives "abs".
std::string commandName(const std::string& signature) {
    size_t pos = (!signature.empty() && isSigil(signature[0])) ? 1 : 0;
    size_t end = pos;
    while (end < signature.size() && !isSigil(signature[end])) ++end;
    return signature.substr(pos, end - pos);
}

// collect is a plain function pointer with no user data, so the module being filled is reached
// through this global, which is set only while collectModule runs link.
Module* collecting = nullptr;
void collect(const char* signature, const void*) {
    // Entries starting with '_' are left out, and a leading '!' is stripped before the signature
    // is stored.
    if (signature[0] == '_') return;
    std::string text = signature[0] == '!' ? signature + 1 : signature;
    collecting->commands.push_back({commandName(text), text});
}

Module collectModule(const std::string& name, void (*link)(Registrar)) {
    Module module{name, {}};
    collecting = &module;
    link(collect);
    collecting = nullptr;
    return module;
}

std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// True when the trimmed line is exactly one code span: a backtick first and last, none between,
// and some text inside, so "``" is rejected.
bool isCodeSpanLine(const std::string& line) {
    std::string t = trim(line);
    return t.size() > 2 && t.front() == '`' && t.back() == '`' && t.find('`', 1) == t.size() - 1;
}

}  // namespace

// The system module is always listed, even when it is empty; the other modules are listed only
// when they have commands.
std::vector<Module> registeredModules() {
    std::vector<Module> modules;
    modules.push_back(collectModule("system", linkSystemCommands));
    for (const CommandModule& module : commandModules()) {
        Module collected = collectModule(module.name, module.link);
        if (!collected.commands.empty()) modules.push_back(std::move(collected));
    }
    return modules;
}

// Formats a signature for people, e.g. "#clamp%v%lo=0$unit=m" gives clamp#(v%, lo% = 0, unit$ =
// "m"). With no result sigil it gives the name, a space and the parameters, or the name alone.
std::string signatureLine(const std::string& signature) {
    size_t pos = 0;
    char result = 0;
    if (!signature.empty() && isSigil(signature[0])) result = signature[pos++];
    std::string name = commandName(signature);
    pos += name.size();
    std::string parameters;
    while (pos < signature.size()) {
        char type = signature[pos++];
        size_t end = pos;
        while (end < signature.size() && !isSigil(signature[end]) && signature[end] != '=') ++end;
        std::string parameter = signature.substr(pos, end - pos) + type;
        pos = end;
        if (pos < signature.size() && signature[pos] == '=') {
            end = ++pos;
            while (end < signature.size() && !isSigil(signature[end])) ++end;
            std::string value = signature.substr(pos, end - pos);
            // String defaults are quoted unless they already start with a quote, so an empty
            // default shows as "".
            parameter += " = " + (type == '$' && (value.empty() || value[0] != '"') ? "\"" + value + "\"" : value);
            pos = end;
        }
        parameters += (parameters.empty() ? "" : ", ") + parameter;
    }
    if (result) return name + result + "(" + parameters + ")";
    return parameters.empty() ? name : name + " " + parameters;
}

// Each "### name" heading is looked up among the module's commands, and unknown names are listed.
// For a known name, the first non-blank line after the heading must be a code span equal to its
// signature line; otherwise the command is marked stale. The text in updated copies every line but
// replaces or inserts that span, so a second pass over it finds those commands up to date.
FileCheck checkFile(const Module& module, const std::string& text) {
    std::map<std::string, const Command*> byName;
    // When two commands share a name, the later one's signature wins.
    for (const Command& c : module.commands) byName[c.name] = &c;
    FileCheck check;
    std::set<std::string> documented;
    std::istringstream in(text);
    std::vector<std::string> lines;
    // getline drops the newlines, and out writes one after each line, so updated always ends in a
    // newline.
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::ostringstream out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out << lines[i] << '\n';
        if (lines[i].rfind("### ", 0) != 0) continue;
        std::string name = trim(lines[i].substr(4));
        auto found = byName.find(name);
        if (found == byName.end()) {
            check.unknown.push_back(name);
            continue;
        }
        documented.insert(name);
        std::string wanted = "`" + signatureLine(found->second->signature) + "`";
        size_t next = i + 1;
        while (next < lines.size() && trim(lines[next]).empty()) ++next;
        if (next < lines.size() && isCodeSpanLine(lines[next])) {
            if (trim(lines[next]) != wanted) check.stale.push_back(name);
            // Blank lines between the heading and the span are kept, and i moves to the old span
            // so it is not copied as well.
            for (size_t k = i + 1; k < next; ++k) out << lines[k] << '\n';
            out << wanted << '\n';
            i = next;
        } else {
            check.stale.push_back(name);
            out << '\n' << wanted << '\n';
        }
    }
    // Commands with no heading are listed in registration order.
    for (const Command& c : module.commands)
        if (!documented.count(c.name)) check.missing.push_back(c.name);
    check.updated = out.str();
    return check;
}

std::string commandSheet(const std::vector<Module>& modules) {
    std::ostringstream out;
    out << "# Command sheet\n\n"
           "Every command on one page, by module; each line links to the command's entry. This\n"
           "page is written by `tarsk-command-reference` from the registration table.\n";
    for (const Module& module : modules) {
        out << "\n## [" << module.name << "](" << module.name << ".md)\n\n";
        for (const Command& c : module.commands) {
            std::string anchor;
            // The anchor is the command name lowercased, e.g. "PlaySound" gives "playsound".
            for (char ch : c.name) anchor += char(std::tolower(static_cast<unsigned char>(ch)));
            out << "- [`" << signatureLine(c.signature) << "`](" << module.name << ".md#" << anchor << ")\n";
        }
    }
    return out.str();
}

}  // namespace tarsk::reference
