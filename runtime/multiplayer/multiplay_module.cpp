// The multiplay command module: hosting and joining sessions (also through the game
// dialog), the player records, and messages with the reports of arrivals (100),
// departures (101), becoming host (102) and a lost session (200). The game-state errors
// are raised always.
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/host/registry.h"
#include "runtime/host/runtime_error.h"
#include "runtime/language/strings.h"
#include "runtime/multiplayer/dialog/game_dialog.h"
#include "runtime/multiplayer/discovery.h"
#include "runtime/multiplayer/session.h"

using tarsk::runtimeError;
using tarsk::multiplayer::Endpoint;
using tarsk::multiplayer::Session;
using tarsk::multiplayer::SessionEvent;

namespace {

// Sessions are hosted and looked for at this port unless TARSK_MULTIPLAY_PORT names another.
constexpr uint16_t kDefaultSessionPort = 24780;
// One limit covers connecting to the host, the greeting, and connecting to the other machines.
constexpr int kJoinTimeoutMillis = 5000;
// How long JoinNetGame without an address listens for discovery answers.
constexpr int kDiscoveryMillis = 1000;
// The starting size of the send buffer. _fsendnetmsg enlarges it when a message needs more.
constexpr size_t kInitialBufferSize = 1024;
// These types are set in current.type for reports. A program message instead carries the sender's
// type & 0xFF.
constexpr int32_t kJoined = 100, kLeft = 101, kBecameHost = 102, kSessionLost = 200;

struct PlayerRecord {
    std::string name;
    // remote is false for players this program made with CreateNetPlayer and true for players
    // learnt from the session.
    bool remote;
};

struct CurrentMessage {
    // current.to stays 0 for reports, and 0 is also the "all players" receiver.
    int32_t type = 0, from = -1, to = 0;
    std::string data;
};

// There is one state for the whole module, with at most one session in it. requireNoGame and
// requireGame keep that rule.
struct MultiplayState {
    std::unique_ptr<Session> session;
    bool hostFlag = false;
    std::map<int32_t, PlayerRecord> players;
    // These are ids of remote players not yet reported. RecvNetMsg hands them out as type 100
    // before any session event.
    std::deque<int32_t> arrivals;
    // The buffer is reused between sends, so a message is framed without a new allocation each
    // time.
    std::string sendBuffer;
    CurrentMessage current;
};

MultiplayState& multiplay() {
    static MultiplayState state;
    return state;
}

// The port sessions are hosted and looked for at: TARSK_MULTIPLAY_PORT, or the default.
uint16_t sessionPort() {
    // An unset or empty variable falls back to the default.
    if (const char* text = std::getenv("TARSK_MULTIPLAY_PORT"); text && *text) {
        char* end = nullptr;
        long port = std::strtol(text, &end, 10);
        // The whole text must be a number in 1..65535. For example, "80x" or "0" falls back to the
        // default.
        if (*end == '\0' && port > 0 && port <= 65535) return uint16_t(port);
    }
    return kDefaultSessionPort;
}

// The host of the first session named `name` that answers on this machine's local
// networks.
bool findSession(const std::string& name, Endpoint& host) {
    // This is a single discovery round over every local broadcast address. Among matching names,
    // the first in answer order wins.
    for (auto& found : tarsk::multiplayer::findSessions(tarsk::multiplayer::localBroadcastAddresses(), sessionPort(),
                                                         kDiscoveryMillis)) {
        if (found.name != name) continue;
        host = found.host;
        return true;
    }
    return false;
}

void requireNoGame() {
    // Hosting or joining while a game is open is an error; the open session is not replaced.
    if (multiplay().session) runtimeError("Multiplayer game already started");
}

Session& requireGame() {
    if (!multiplay().session) runtimeError("Multiplayer game not started");
    return *multiplay().session;
}

void forgetPlayers() {
    multiplay().players.clear();
    multiplay().arrivals.clear();
}

void closeGame() {
    // Resetting the session runs its destructor: its thread stops and pending writes are flushed
    // before the records are dropped.
    multiplay().session.reset();
    forgetPlayers();
}

// Every player without a record becomes a remote one, to be reported as arrived.
void takeInPlayers() {
    MultiplayState& state = multiplay();
    for (auto& player : state.session->players()) {
        // Players already recorded, local ones included, are skipped. Calling this again only adds
        // players not yet seen.
        if (state.players.count(player.id)) continue;
        state.players[player.id] = {player.name, true};
        state.arrivals.push_back(player.id);
    }
}

int32_t openGame(std::unique_ptr<Session> session, int32_t result) {
    // A failed host or join returns 0 and leaves no session.
    if (!session) return 0;
    MultiplayState& state = multiplay();
    state.session = std::move(session);
    // Result 2 means this program created the game. The flag then stops a BecameHost event from
    // being reported.
    state.hostFlag = result == 2;
    takeInPlayers();
    return result;
}

// One turn of RecvNetMsg: true when `event` gave the current message.
bool take(SessionEvent& event) {
    MultiplayState& state = multiplay();
    CurrentMessage& current = state.current;
    switch (event.kind) {
    case SessionEvent::Kind::Message: {
        // The session queues a Message only when it has at least 9 bytes and its sender belongs to
        // the machine that sent it. That keeps the fixed reads below inside the data.
        const char* bytes = event.data.data();
        int32_t from = tarsk::multiplayer::getInt32(bytes);
        auto record = state.players.find(from);
        // A message whose sender is recorded as a local player is skipped, and the loop moves on.
        if (record != state.players.end() && !record->second.remote) return false;
        current.from = from;
        current.to = tarsk::multiplayer::getInt32(bytes + 4);
        // The type byte is read unsigned, giving 0..255.
        current.type = uint8_t(bytes[8]);
        current.data = event.data.substr(9);
        return true;
    }
    case SessionEvent::Kind::PlayerCreated:
        // A player already taken in by takeInPlayers is not reported a second time.
        if (!state.players.count(event.player)) {
            state.players[event.player] = {std::move(event.data), true};
            state.arrivals.push_back(event.player);
        }
        return false;
    case SessionEvent::Kind::PlayerDestroyed:
        state.players.erase(event.player);
        // The departed player's record is already erased, so NetPlayerName on NetMsgFrom then
        // gives "<unknown>".
        current.type = kLeft;
        current.from = event.player;
        return true;
    case SessionEvent::Kind::BecameHost:
        // Only the first BecameHost is reported, and none at all for a game created here.
        if (state.hostFlag) return false;
        state.hostFlag = true;
        current.type = kBecameHost;
        current.from = 0;
        return true;
    case SessionEvent::Kind::Lost:
        current.type = kSessionLost;
        current.from = 0;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

int32_t _fstartnetgame() {
    requireNoGame();
    tarsk::multiplayer::GameDialogOutcome outcome = tarsk::multiplayer::runGameDialog(sessionPort());
    // Records left from an earlier game are cleared before openGame takes in the new session's
    // players.
    forgetPlayers();
    return openGame(std::move(outcome.session), outcome.result);
}

int32_t _fhostnetgame(tbString* gameName) {
    std::string name = tarsk::stringTake(gameName);
    requireNoGame();
    forgetPlayers();
    // Session::host returns null for a name that is too long or a port it can't listen on.
    // openGame then returns 0.
    return openGame(Session::host(name, sessionPort()), 2);
}

int32_t _fjoinnetgame(tbString* gameName, tbString* ipAddress) {
    std::string name = tarsk::stringTake(gameName);
    std::string address = tarsk::stringTake(ipAddress);
    requireNoGame();
    forgetPlayers();
    Endpoint host;
    // An empty address looks the game up by name. Otherwise the text is "host" or "host:port",
    // with the session port as the default port.
    bool located = address.empty() ? findSession(name, host)
                                   : tarsk::multiplayer::parseEndpoint(address, sessionPort(), host);
    if (!located) return 0;
    // A host that refuses (wrong name or version, or not host) makes Session::join return null,
    // and the result is 0.
    return openGame(Session::join(name, host, kJoinTimeoutMillis), 1);
}

void _fstopnetgame() { closeGame(); }

int32_t _fcreatenetplayer(tbString* playerName) {
    std::string name = tarsk::stringTake(playerName);
    Session& session = requireGame();
    int32_t id = session.createPlayer(name);
    // 0 means this machine has used up its player ids or the name is too long.
    if (!id) return 0;
    MultiplayState& state = multiplay();
    state.players[id] = {name, false};
    // When this is the only record, players the session already knows are taken in and queued as
    // arrivals.
    if (state.players.size() == 1) takeInPlayers();
    return id;
}

void _fdeletenetplayer(int32_t player) {
    Session& session = requireGame();
    // Erasing first means an id with no record sends nothing to the session.
    if (multiplay().players.erase(player)) session.destroyPlayer(player);
}

tbString* _fnetplayername(int32_t player) {
    // Player 0 is the receiver of a message to everyone.
    if (player == 0) return tarsk::stringNew("<all>");
    auto& players = multiplay().players;
    auto record = players.find(player);
    return tarsk::stringNew(record == players.end() ? "<unknown>" : record->second.name);
}

int32_t _fnetplayerlocal(int32_t player) {
    auto& players = multiplay().players;
    auto record = players.find(player);
    return record != players.end() && !record->second.remote;
}

int32_t _fsendnetmsg(int32_t type, tbString* message, int32_t fromPlayer, int32_t toPlayer, int32_t reliable) {
    std::string text = tarsk::stringTake(message);
    Session& session = requireGame();
    std::string& buffer = multiplay().sendBuffer;
    // The frame is the sender id (4 bytes), the receiver id (4), the type byte, then the text. For
    // example, a 5-byte text needs 14 bytes.
    size_t needed = 9 + text.size();
    // The buffer grows to 1.5 times the need (21 bytes for 14), so slightly longer messages don't
    // resize it again. It never shrinks here.
    if (buffer.size() < needed) buffer.resize(needed + needed / 2);
    tarsk::multiplayer::putInt32(buffer.data(), fromPlayer);
    tarsk::multiplayer::putInt32(buffer.data() + 4, toPlayer);
    buffer[8] = char(type & 0xFF);
    text.copy(buffer.data() + 9, text.size());
    // Only `needed` bytes go out. Bytes past them may still hold an earlier, longer message.
    return session.send(std::string_view(buffer.data(), needed), fromPlayer, toPlayer, reliable != 0);
}

int32_t _frecvnetmsg() {
    Session& session = requireGame();
    MultiplayState& state = multiplay();
    // Resetting first means a call returning 0 leaves type 0 and from -1.
    state.current = CurrentMessage{};
    for (;;) {
        // Pending arrivals are reported first, one per call.
        if (!state.arrivals.empty()) {
            state.current.type = kJoined;
            state.current.from = state.arrivals.front();
            state.arrivals.pop_front();
            return 1;
        }
        SessionEvent event;
        if (!session.nextEvent(event)) return 0;
        // Events that give no message, such as a player already known or a repeated BecameHost,
        // are used up and the loop takes the next one.
        if (take(event)) return 1;
    }
}

int32_t _fnetmsgtype() { return multiplay().current.type; }
int32_t _fnetmsgfrom() { return multiplay().current.from; }
int32_t _fnetmsgto() { return multiplay().current.to; }
tbString* _fnetmsgdata() { return tarsk::stringNew(multiplay().current.data); }

}  // extern "C"

namespace tarsk {

void multiplay_link(Registrar add) {
    // In each name, the leading % or $ matches the function's int32 or string result, and each
    // parameter name carries the same mark for its type. SendNetMsg's to_player and reliable have
    // =0 and =1 after them.
    add("%StartNetGame", reinterpret_cast<const void*>(_fstartnetgame));
    add("%HostNetGame$game_name", reinterpret_cast<const void*>(_fhostnetgame));
    add("%JoinNetGame$game_name$ip_address", reinterpret_cast<const void*>(_fjoinnetgame));
    add("StopNetGame", reinterpret_cast<const void*>(_fstopnetgame));
    add("%CreateNetPlayer$name", reinterpret_cast<const void*>(_fcreatenetplayer));
    add("DeleteNetPlayer%player", reinterpret_cast<const void*>(_fdeletenetplayer));
    add("$NetPlayerName%player", reinterpret_cast<const void*>(_fnetplayername));
    add("%NetPlayerLocal%player", reinterpret_cast<const void*>(_fnetplayerlocal));
    add("%SendNetMsg%type$msg%from_player%to_player=0%reliable=1", reinterpret_cast<const void*>(_fsendnetmsg));
    add("%RecvNetMsg", reinterpret_cast<const void*>(_frecvnetmsg));
    add("%NetMsgType", reinterpret_cast<const void*>(_fnetmsgtype));
    add("%NetMsgFrom", reinterpret_cast<const void*>(_fnetmsgfrom));
    add("%NetMsgTo", reinterpret_cast<const void*>(_fnetmsgto));
    add("$NetMsgData", reinterpret_cast<const void*>(_fnetmsgdata));
}

bool multiplay_create() {
    MultiplayState& state = multiplay();
    // The send buffer is given its starting size before any send.
    state.sendBuffer.assign(kInitialBufferSize, '\0');
    state.current = CurrentMessage{};
    state.hostFlag = false;
    return true;
}

void multiplay_destroy() {
    closeGame();
    // clear followed by shrink_to_fit releases the buffer's memory, not just its contents.
    multiplay().sendBuffer.clear();
    multiplay().sendBuffer.shrink_to_fit();
}

}  // namespace tarsk
