/* A program for the game dialog test. Argument "dialog": StartNetGame; "host NAME" or
 * "join NAME": HostNetGame, or JoinNetGame at 127.0.0.1. It logs the result, and with a
 * game it creates a player, logs "player" and then the name of the first player that
 * arrives (waiting at most DEADLINE_MILLIS). */
#include "../../host/modules/common.h"

#define DEADLINE_MILLIS 120000

void __MAIN(void) {
    tbString* line = _fcommandline();
    tbString* role = _fleft(__tbStrLoad(&line), 4);
    tbString* name = _fmid(__tbStrLoad(&line), 6, 1000);
    int32_t result;
    if (__tbStrCompare(__tbStrLoad(&role), S("host")) == 0) result = _fhostnetgame(__tbStrLoad(&name));
    else if (__tbStrCompare(__tbStrLoad(&role), S("join")) == 0) result = _fjoinnetgame(__tbStrLoad(&name), S("127.0.0.1"));
    else result = _fstartnetgame();
    logInt("result=", result);
    if (!result) return;
    _fcreatenetplayer(__tbStrLoad(&role));
    logText("player");
    int32_t started = _fmillisecs();
    while (_fmillisecs() - started < DEADLINE_MILLIS) {
        if (_frecvnetmsg() && _fnetmsgtype() == 100) {
            logJoin("arrived=", _fnetplayername(_fnetmsgfrom()));
            return;
        }
        _fdelay(5);
    }
    logText("no arrival");
}
