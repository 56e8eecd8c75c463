/*
 * Parses "address:port" by splitting at the last colon. The port must be 1 to 5 digits and at most
 * 65535, and the address an IPv4 dotted address that inet_pton accepts.
 */
#include "sockets/listen_address.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace kestrova::sockets {

std::optional<sockaddr_in> parseListenAddress(const std::string& text) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() || text.size() - colon > 6) return std::nullopt;
    unsigned port = 0;
    for (char c : text.substr(colon + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + unsigned(c - '0');
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (port > 65535 || inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) != 1) return std::nullopt;
    address.sin_port = htons(uint16_t(port));
    return address;
}

std::optional<sockaddr_in> listenOverride(bool& understood) {
    const char* text = std::getenv("KESTROVA_LISTEN");
    // Starts true, so an unset or empty variable counts as understood with no address. Only a set
    // but unparsable value ends up false.
    understood = true;
    if (!text || !*text) return std::nullopt;
    auto address = parseListenAddress(text);
    understood = address.has_value();
    return address;
}

}  // namespace kestrova::sockets
