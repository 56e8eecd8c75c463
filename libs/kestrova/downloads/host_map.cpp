/*
 * Turns the host map into connect-to rules: the environment variable wins whenever it is set, even
 * to nothing, else hosts.map in the data folder is read; entries the parser cannot use are
 * dropped, never reported.
 */
#include "host_map.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrova {
namespace {

std::string dataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/Kestrova/";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/Kestrova/";
    return "";
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r"), last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

bool plainName(const std::string& text) {
    return !text.empty() && text.find_first_of(":/ \t") == std::string::npos;
}

}  // namespace

std::vector<std::string> parseHostMap(const std::string& text) {
    std::vector<std::string> rules;
    std::string entries;
    std::istringstream lines(text);
    // Comments are cut per line and each line ends with a comma, so line breaks and commas both
    // separate entries; blank ones lack '=' and are skipped.
    for (std::string line; std::getline(lines, line);) entries += line.substr(0, line.find('#')) + ",";
    std::istringstream list(entries);
    for (std::string entry; std::getline(list, entry, ',');) {
        size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        std::string host = trimmed(entry.substr(0, equals)), target = trimmed(entry.substr(equals + 1));
        size_t colon = target.find(':');
        std::string address = target.substr(0, colon), port = colon == std::string::npos ? "" : target.substr(colon + 1);
        if (!plainName(host) || !plainName(address) || port.find_first_not_of("0123456789") != std::string::npos)
            continue;
        rules.push_back(host + "::" + address + ":" + port);
    }
    return rules;
}

std::vector<std::string> hostMapRules() {
    if (const char* map = std::getenv("KESTROVA_HOSTS")) return parseHostMap(map);
    std::string folder = dataFolder();
    if (folder.empty()) return {};
    std::ifstream file(folder + "hosts.map");
    std::stringstream text;
    // A file that cannot be opened gives empty text and so no rules.
    text << file.rdbuf();
    return parseHostMap(text.str());
}

}  // namespace kestrova
