// Where the controls of "Start Multiplayer Game" and its address prompt lie, in pixels of
// the dialog's client area. The dialog is 190 x 199 dialog units of its 8-point face: a
// unit is 3/2 pixels across and 13/8 down.
#pragma once

#include <cstdint>

#include "runtime/multiplayer/dialog/dialog_controls.h"

namespace tarsk::game_dialog {

constexpr ControlRect fromUnits(int32_t x, int32_t y, int32_t width, int32_t height) {
    return {x * 3 / 2, y * 13 / 8, width * 3 / 2, height * 13 / 8};
}

// The face of the dialog's text and its cell height in pixels.
constexpr char kFaceName[] = "MS Sans Serif";
constexpr int32_t kFontHeight = 13;
constexpr ControlRect kClient = fromUnits(0, 0, 190, 199);

constexpr ControlRect kConnectionLabel = fromUnits(7, 6, 176, 8);
constexpr ControlRect kConnectionList = fromUnits(7, 16, 176, 13);
constexpr ControlRect kGamesLabel = fromUnits(7, 36, 176, 8);
constexpr ControlRect kGamesList = fromUnits(7, 46, 176, 94);
constexpr ControlRect kNameLabel = fromUnits(7, 146, 176, 8);
constexpr ControlRect kNameField = fromUnits(7, 156, 176, 13);
constexpr ControlRect kCreateButton = fromUnits(7, 177, 84, 15);
constexpr ControlRect kCancelButton = fromUnits(99, 177, 84, 15);

// The address prompt shown over the dialog once the network connection is chosen.
constexpr ControlRect kPrompt = fromUnits(10, 50, 170, 82);
constexpr ControlRect kPromptFirstLine = fromUnits(16, 66, 158, 8);
constexpr ControlRect kPromptSecondLine = fromUnits(16, 75, 158, 8);
constexpr ControlRect kPromptField = fromUnits(16, 88, 158, 13);
constexpr ControlRect kPromptOk = fromUnits(36, 110, 54, 15);
constexpr ControlRect kPromptCancel = fromUnits(100, 110, 54, 15);

}  // namespace tarsk::game_dialog
