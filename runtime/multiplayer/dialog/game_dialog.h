// The "Start Multiplayer Game" dialog of StartNetGame: pick the network connection, then
// join a game listed by discovery (double click) or create one under a new name.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/multiplayer/session.h"

namespace tarsk::multiplayer {

struct GameDialogOutcome {
    int32_t result = 0;  // 0 no game, 1 joined, 2 created
    std::unique_ptr<Session> session;
};

// Shows the dialog modally while the host keeps pumping; sessions are created and looked
// for at sessionPort. Without a display it ends at once with no game.
GameDialogOutcome runGameDialog(uint16_t sessionPort);

}  // namespace tarsk::multiplayer
