// The host map: web addresses keep their host names while the connections go where the
// map says (tests point the program's fixed addresses at a local server).
#pragma once

#include <string>
#include <vector>

namespace kestrova {

// The map from $KESTROVA_HOSTS ("host=address[:port],..."), else from "hosts.map" in the
// program's data folder (the same entries, one per line or comma-separated; "#" starts a
// comment), as connect-to rules "host::address:port" for the transfer library.
std::vector<std::string> hostMapRules();

// Parses the entries of a map text.
std::vector<std::string> parseHostMap(const std::string& text);

}  // namespace kestrova
