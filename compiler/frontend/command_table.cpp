/*
 * Turns runtime command registration signatures into Command records kept in a map keyed by
 * lowercase name, and answers lookups and name listings from that map. add reads a signature from
 * left to right: an optional '!', an optional result sigil, the name, then each parameter as a
 * sigil, a name and optionally '=' with a default. commandLinkName works out the link name from
 * the same signature on its own, apart from add.
 */
#include "compiler/frontend/command_table.h"

#include <cctype>

#include "compiler/frontend/lexer.h"

namespace tarsk::compiler {
namespace {

bool isSigil(char c) { return c == '%' || c == '#' || c == '$'; }

Type sigilType(char c) {
    switch (c) {
        case '%': return Type::integer();
        case '#': return Type::floating();
        default: return Type::string();
    }
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string commandLinkName(std::string_view s) {
    if (!s.empty() && s[0] == '_') return "_" + std::string(s);
    if (!s.empty() && s[0] == '!') s.remove_prefix(1);
    // Drops one leading non-alphanumeric character, normally the result sigil: "!%Foo$x" loses '!'
    // and then '%', leaving "Foo$x", and the name stops at '$', giving "_ffoo".
    if (!s.empty() && !std::isalnum(static_cast<unsigned char>(s[0]))) s.remove_prefix(1);
    size_t end = 0;
    while (end < s.size() && isNameChar(s[end])) ++end;
    return "_f" + lowerCase(std::string(s.substr(0, end)));
}

bool CommandTable::add(std::string_view signature) {
    // Empty and '_' signatures report success without adding anything.
    if (signature.empty() || signature[0] == '_') return true;
    Command c;
    c.signature = std::string(signature);
    c.linkName = commandLinkName(signature);
    std::string_view s = signature;
    if (s[0] == '!') s.remove_prefix(1);
    // With no leading sigil the result stays a default Type. For example,
    // "EntityTexture%entity%texture%frame=0%index=0" has no result sigil and yields four integer
    // parameters, the last two with default text "0".
    c.result = Type();
    if (!s.empty() && isSigil(s[0])) {
        c.result = sigilType(s[0]);
        s.remove_prefix(1);
    }
    size_t pos = 0;
    while (pos < s.size() && isNameChar(s[pos])) ++pos;
    if (pos == 0) return false;
    c.shown = std::string(s.substr(0, pos));
    c.name = lowerCase(c.shown);
    bool defaults = false;
    while (pos < s.size()) {
        if (!isSigil(s[pos])) return false;
        Command::Param p;
        p.type = sigilType(s[pos++]);
        size_t start = pos;
        while (pos < s.size() && isNameChar(s[pos])) ++pos;
        if (pos == start) return false;
        p.name = std::string(s.substr(start, pos - start));
        if (pos < s.size() && s[pos] == '=') {
            ++pos;
            start = pos;
            // A string default may only be the empty literal. A numeric default is an optional '-'
            // and at least one digit, so fractions are refused.
            if (pos < s.size() && s[pos] == '"') {
                if (pos + 1 >= s.size() || s[pos + 1] != '"') return false;
                pos += 2;
            } else {
                if (pos < s.size() && s[pos] == '-') ++pos;
                size_t digits = pos;
                while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
                if (pos == digits) return false;
            }
            p.hasDefault = true;
            p.defaultText = std::string(s.substr(start, pos - start));
            if (p.defaultText == "\"\"") p.defaultText.clear();
            defaults = true;
        } else if (defaults) {
            return false;  // parameters with defaults are trailing
        }
        c.params.push_back(std::move(p));
    }
    std::string key = c.name;
    // Keyed by lowercase name, so a later signature whose name differs only in case replaces the
    // earlier command.
    commands_[key] = std::move(c);
    return true;
}

std::vector<std::string> CommandTable::shownNames() const {
    std::vector<std::string> names;
    // Names come out in the map's key order, which is lowercase alphabetical rather than
    // registration order.
    for (const auto& [name, command] : commands_) names.push_back(command.shown);
    return names;
}

const Command* CommandTable::find(const std::string& lowerName) const {
    auto found = commands_.find(lowerName);
    return found == commands_.end() ? nullptr : &found->second;
}

}  // namespace tarsk::compiler
