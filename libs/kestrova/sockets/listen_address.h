// KESTROVA_LISTEN ("address:port"): where this instance listens for friends instead of
// the program's own choice, so that two instances share one machine (127.0.0.1 and
// 127.0.0.2). Its port is also the one friends are called on, and outgoing connections
// leave from its address, so the other instance sees the address it knows this one by.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

namespace kestrova::sockets {

// The address in "a.b.c.d:port" (port 0..65535), or nothing for any other text.
std::optional<sockaddr_in> parseListenAddress(const std::string& text);

// KESTROVA_LISTEN's address; nothing when it is unset or empty. Set but not
// understood: `understood` is false.
std::optional<sockaddr_in> listenOverride(bool& understood);

}  // namespace kestrova::sockets
