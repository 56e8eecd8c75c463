/* A session peer for the multiplayer process test. Argument: "host <count>" or
 * "join <address> <count>". It opens the session "mesh", creates a player, waits for the
 * two other players, sends <count> reliable messages of sizes 0..64 KiB (and some
 * unreliable ones) to all, and checks that every reliable message of each other player
 * arrives once and in order. Then the host leaves once both others have all of theirs,
 * and the joiners carry on: the one with the lower peer id becomes host, and both
 * exchange one more message under it. Every step is logged; a fault logs "FAIL". */
#include "../../host/modules/common.h"

#define MAX_PEERS 8
#define DEADLINE_MILLIS 180000

static int32_t me, is_host, failed, became_host, host_left, done_count, after_count;
static int32_t peers[MAX_PEERS], received[MAX_PEERS], peer_count;
static int32_t unreliable_count;
static int32_t started;

static int32_t size_of(int32_t seq) { return seq % 50 == 0 ? (seq * 7919) % 65537 : seq % 300; }
static tbString* body(int32_t seq) { return _fstring(_fchr(97 + seq % 26), size_of(seq)); }

static void fail(const char* what, int32_t value) {
    logInt(what, value);
    failed = 1;
}

static int32_t peer_index(int32_t player) {
    for (int32_t i = 0; i < peer_count; ++i)
        if (peers[i] == player) return i;
    return -1;
}

/* Takes every message queued now. */
static void poll_messages(void) {
    while (_frecvnetmsg()) {
        int32_t type = _fnetmsgtype(), from = _fnetmsgfrom();
        int32_t index = peer_index(from);
        if (type == 100) {
            if (index >= 0 || peer_count == MAX_PEERS) fail("FAIL arrival twice of ", from);
            else peers[peer_count++] = from;
        } else if (type == 101) {
            if ((from >> 16) == 1) host_left = 1;
        } else if (type == 102) {
            became_host = 1;
        } else if (index < 0) {
            fail("FAIL message from unknown player ", from);
        } else if (type >= 1 && type <= 99) {
            int32_t seq = received[index];
            if (type != 1 + seq % 99 || __tbStrCompare(_fnetmsgdata(), body(seq)) != 0) fail("FAIL out of order at ", seq);
            received[index] = seq + 1;
        } else if (type == 150) {
            unreliable_count++;
        } else if (type == 250) {
            done_count++;
        } else if (type == 251) {
            after_count++;
        }
    }
}

static int32_t overdue(void) { return _fmillisecs() - started > DEADLINE_MILLIS; }

static int32_t all_received(int32_t count) {
    for (int32_t i = 0; i < peer_count; ++i)
        if (received[i] != count) return 0;
    return peer_count == 2;
}

void __MAIN(void) {
    started = _fmillisecs();
    tbString* line = _fcommandline();
    int32_t last_space = 0;
    for (int32_t at = _finstr(__tbStrLoad(&line), S(" "), 1); at; at = _finstr(__tbStrLoad(&line), S(" "), at + 1))
        last_space = at;
    int32_t count = __tbStrToInt(_fmid(__tbStrLoad(&line), last_space + 1, 100));
    is_host = __tbStrCompare(_fleft(__tbStrLoad(&line), 4), S("host")) == 0;
    int32_t opened = is_host ? _fhostnetgame(S("mesh"))
                             : _fjoinnetgame(S("mesh"), _fmid(__tbStrLoad(&line), 6, last_space - 6));
    logInt("open=", opened);
    if (!opened) return;
    me = _fcreatenetplayer(S(is_host ? "hosting" : "joining"));
    logInt("peer=", me >> 16);
    while (peer_count < 2 && !overdue()) {
        poll_messages();
        _fdelay(1);
    }
    logInt("players=", peer_count);
    for (int32_t seq = 0; seq < count; ++seq) {
        if (!_fsendnetmsg(1 + seq % 99, body(seq), me, 0, 1)) fail("FAIL send refused at ", seq);
        if (seq % 10 == 0) _fsendnetmsg(150, S("u"), me, 0, 0);
        poll_messages();
    }
    while (!all_received(count) && !failed && !overdue()) {
        poll_messages();
        _fdelay(1);
    }
    logInt("all received=", all_received(count));
    if (is_host) {
        while (done_count < 2 && !overdue()) {
            poll_messages();
            _fdelay(1);
        }
        logInt("host leaves after=", done_count);
        logInt("failed=", failed);
        _fstopnetgame();
        return;
    }
    _fsendnetmsg(250, S(""), me, 0, 1);
    int32_t lower = 1;
    for (int32_t i = 0; i < peer_count; ++i)
        if ((peers[i] >> 16) != 1 && peers[i] < me) lower = 0;
    while (!(host_left && (became_host || !lower)) && !overdue()) {
        poll_messages();
        _fdelay(1);
    }
    logInt("host left=", host_left);
    logInt("became host=", became_host);
    _fsendnetmsg(251, S("after"), me, 0, 1);
    while (after_count < 1 && !overdue()) {
        poll_messages();
        _fdelay(1);
    }
    logInt("after migration=", after_count);
    logInt("failed=", failed);
}
