// The "Start Multiplayer Game" dialog: its states, its answers to clicks and keys, and
// its modal loop (see game_dialog.h).
#include "runtime/multiplayer/dialog/game_dialog.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host/gx_host.h"
#include "runtime/host/message_box.h"
#include "runtime/input/key_characters.h"
#include "runtime/input/scan_codes.h"
#include "runtime/multiplayer/dialog/dialog_controls.h"
#include "runtime/multiplayer/dialog/dialog_events.h"
#include "runtime/multiplayer/dialog/dialog_window.h"
#include "runtime/multiplayer/dialog/game_dialog_layout.h"
#include "runtime/multiplayer/dialog/session_search.h"

namespace tarsk::multiplayer {
namespace {

using namespace tarsk::game_dialog;

// Texts shown by the dialog; kNetworkConnection also names the connection in the address error.
constexpr char kTitle[] = "Start Multiplayer Game";
constexpr char kNoConnection[] = "<no connection>";
constexpr char kNetworkConnection[] = "TCP/IP network";
constexpr char kNoGames[] = "<no games found>";
constexpr char kErrorCaption[] = "DirPlay Error";
constexpr char kRequestCaption[] = "DirectPlay Request";
// kWheelRows is the number of rows scrolled per wheel notch; the message sizes are in pixels.
constexpr int kJoinTimeoutMillis = 5000;
constexpr int32_t kWheelRows = 3;
constexpr int32_t kMessageMargin = 10, kMessageButtonWidth = 75, kMessageButtonHeight = 23;
// The modifier bits toCharacter takes.
constexpr uint8_t kShiftBit = 1, kControlBit = 2, kAltBit = 4;

// Folds SDL's left and right modifier flags into toCharacter's bits: left Shift with right Ctrl
// gives 1 | 2 = 3.
uint8_t modifierBits(uint16_t mod) {
    return uint8_t((mod & KMOD_SHIFT ? kShiftBit : 0) | (mod & KMOD_CTRL ? kControlBit : 0) |
                   (mod & KMOD_ALT ? kAltBit : 0));
}

// State lives in the controls and in three layers: the main controls, the address prompt while
// prompting_, and a message over both while message_ is set; the topmost layer takes the clicks
// and keys.
class GameDialog {
public:
    GameDialog(DialogWindow& window, uint16_t sessionPort) : window_(window), sessionPort_(sessionPort) {}
    GameDialogOutcome run();

private:
    void reset();
    void chooseConnection(int32_t entry);
    void confirmAddress();
    void showGames(std::vector<FoundSession> found);
    void join(int32_t row);
    void create();
    void end(int32_t result, std::unique_ptr<Session> session = nullptr);
    void tell(const std::string& caption, const std::string& text);
    ControlRect messagePanel() const;
    int32_t titleBarHeight() const { return panelTitleBarHeight(window_.fontHeight()); }

    void handle(const SDL_Event& event);
    void mouseDown(int32_t x, int32_t y, int32_t clicks);
    void mouseUp(int32_t x, int32_t y);
    void keyDown(const SDL_Keysym& key);
    void activate(const Button& button);
    std::vector<Button*> liveButtons();
    EditField* typingField();
    void draw();

    DialogWindow& window_;
    // The port searched and hosted on, also passed as the default port when a typed address is
    // parsed.
    uint16_t sessionPort_;
    Label connectionLabel_{kConnectionLabel, "Connection"};
    Label gamesLabel_{kGamesLabel, "Games in progress"};
    Label nameLabel_{kNameLabel, "Name for new game"};
    // Entry 0 is the opening state; entry 1 opens the address prompt.
    DropDown connections_{kConnectionList, {kNoConnection, kNetworkConnection}};
    ListBox games_{kGamesList, {}};
    EditField name_{kNameField, {}};
    Button create_{kCreateButton, "Create new game"};
    Button cancel_{kCancelButton, "Cancel"};
    // The address prompt, over the dialog while open.
    bool prompting_ = false;
    Label promptFirstLine_{kPromptFirstLine, "Address of the computer with the game,"};
    Label promptSecondLine_{kPromptSecondLine, "or blank to search this network:"};
    EditField address_{kPromptField, {}};
    Button promptOk_{kPromptOk, "OK"};
    Button promptCancel_{kPromptCancel, "Cancel"};

    // A message shown over the dialog until it is answered with OK.
    struct Message {
        std::string caption, text;
    };
    std::optional<Message> message_;
    Button messageOk_{{}, "OK"};

    // Set only once an address is confirmed; run polls it each loop.
    std::unique_ptr<SessionSearch> search_;
    std::vector<FoundSession> found_;  // the sessions of the games list, row by row
    // The last pointer position, used to route wheel events to the games list.
    int32_t pointerX_ = 0, pointerY_ = 0;
    bool ended_ = false;
    GameDialogOutcome outcome_;
};

// The opening state: no connection, the games list, name field and create button disabled
// and empty.
void GameDialog::reset() {
    // With the search dropped, run stops polling, so no results refill the emptied list.
    search_.reset();
    found_.clear();
    prompting_ = false;
    connections_.selected = 0;
    connections_.open = false;
    games_ = ListBox{kGamesList, {}};
    games_.enabled = false;
    name_.text.clear();
    name_.enabled = false;
    create_.enabled = false;
}

// Choosing the current entry changes nothing; any other choice resets first, so entry 1 always
// starts with a blank prompt.
void GameDialog::chooseConnection(int32_t entry) {
    if (entry == connections_.selected) return;
    reset();
    if (entry == 0) return;
    connections_.selected = entry;
    address_.text.clear();
    prompting_ = true;
}

// Opens the network connection at the prompt's address and starts listing its games.
void GameDialog::confirmAddress() {
    prompting_ = false;
    // A blank address searches every local broadcast address at sessionPort_; a typed one becomes
    // the single endpoint searched.
    std::vector<uint32_t> addresses = localBroadcastAddresses();
    uint16_t port = sessionPort_;
    if (!address_.text.empty()) {
        Endpoint at;
        // reset leaves message_ alone, so the error stays up over the opening state.
        if (!parseEndpoint(address_.text, sessionPort_, at)) {
            tell(kErrorCaption, std::string("Unable to open ") + kNetworkConnection);
            reset();
            return;
        }
        addresses = {at.address};
        port = at.port;
    }
    search_ = std::make_unique<SessionSearch>(std::move(addresses), port);
    // The empty result shows the placeholder in a disabled list until a poll brings sessions.
    showGames({});
    name_.enabled = true;
    create_.enabled = true;
}

// Lists the sessions found, keeping the selected one selected.
void GameDialog::showGames(std::vector<FoundSession> found) {
    // The selection is kept by name, and only while the list is enabled, so the placeholder row is
    // never taken for a game.
    std::string selected = games_.enabled && games_.selected >= 0 ? games_.items[games_.selected] : "";
    found_ = std::move(found);
    games_.items.clear();
    games_.selected = -1;
    // The list is enabled only while found_ has sessions, which keeps its rows and found_ index
    // for index, as join relies on.
    games_.enabled = !found_.empty();
    if (found_.empty()) games_.items.push_back(kNoGames);
    for (const FoundSession& session : found_) {
        // With "alpha" selected and new results "beta", "alpha", row 1 is selected; if "alpha" is
        // gone, no row is.
        if (!selected.empty() && session.name == selected) games_.selected = int32_t(games_.items.size());
        games_.items.push_back(session.name);
    }
    games_.scroll(0, window_.fontHeight());
}

void GameDialog::join(int32_t row) {
    const FoundSession& chosen = found_[row];
    std::unique_ptr<Session> session = Session::join(chosen.name, chosen.host, kJoinTimeoutMillis);
    // A failed join leaves the dialog as it was, under an error message.
    if (!session) return tell(kErrorCaption, "Unable to join game");
    end(1, std::move(session));
}

void GameDialog::create() {
    if (name_.text.empty()) return tell(kRequestCaption, "Please enter a name for the new game");
    std::unique_ptr<Session> session = Session::host(name_.text, sessionPort_);
    if (!session) return tell(kErrorCaption, "Unable to create new game");
    end(2, std::move(session));
}

// The file passes 0 for cancel, 1 for a joined game and 2 for a created one; run stops at its next
// check of ended_.
void GameDialog::end(int32_t result, std::unique_ptr<Session> session) {
    ended_ = true;
    outcome_ = {result, std::move(session)};
}

// Shows the message over the dialog (and on standard error, as the runtime's messages).
void GameDialog::tell(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // Buttons are released before message_ is set, because afterwards liveButtons returns only the
    // message's OK and any other press would stay set under the message.
    for (Button* button : liveButtons()) button->pressed = false;
    message_ = Message{caption, text};
    ControlRect panel = messagePanel();
    // OK is centred one margin above the panel's bottom; in a 200-pixel panel it starts (200 - 75)
    // / 2 = 62 pixels in.
    messageOk_.rect = {panel.x + (panel.width - kMessageButtonWidth) / 2,
                       panel.y + panel.height - kMessageMargin - kMessageButtonHeight, kMessageButtonWidth,
                       kMessageButtonHeight};
}

// The message's panel, centred over the dialog and wide enough for its text.
ControlRect GameDialog::messagePanel() const {
    // The text width, at least the button's, plus a margin on each side, capped at the client
    // width: 300 pixels of text give 320. message_ must be set.
    int32_t width = std::min(std::max(window_.textWidth(message_->text), kMessageButtonWidth) + 2 * kMessageMargin,
                             kClient.width);
    // Stacks the title bar, one text line and the button, with margins above the text, between
    // text and button, and below the button.
    int32_t height = titleBarHeight() + window_.fontHeight() + 3 * kMessageMargin + kMessageButtonHeight;
    return {(kClient.width - width) / 2, (kClient.height - height) / 2, width, height};
}

std::vector<Button*> GameDialog::liveButtons() {
    // The topmost layer owns the live buttons.
    if (message_) return {&messageOk_};
    if (prompting_) return {&promptOk_, &promptCancel_};
    return {&create_, &cancel_};
}

EditField* GameDialog::typingField() {
    // Typing goes to the prompt while it is open, else to the name field once a connection has
    // enabled it, else nowhere.
    if (prompting_) return &address_;
    return name_.enabled ? &name_ : nullptr;
}

void GameDialog::activate(const Button& button) {
    if (&button == &messageOk_) message_.reset();
    else if (&button == &create_) create();
    else if (&button == &cancel_) end(0);
    else if (&button == &promptOk_) confirmAddress();
    else if (&button == &promptCancel_) reset();
}

void GameDialog::mouseDown(int32_t x, int32_t y, int32_t clicks) {
    int32_t rowHeight = window_.fontHeight();
    if (message_) {
        if (messageOk_.rect.contains(x, y)) messageOk_.pressed = true;
        return;
    }
    // Any click closes the open list; only a click on one of its rows also chooses.
    if (connections_.open) {
        connections_.open = false;
        ControlRect popup = connections_.popup(rowHeight);
        if (popup.contains(x, y)) {
            // Rows start one pixel below the popup's top: with popup.y 50 and 13-pixel rows, y 64
            // gives (64 - 50 - 1) / 13 = row 1.
            int32_t row = (y - popup.y - 1) / rowHeight;
            if (row >= 0 && row < int32_t(connections_.items.size())) chooseConnection(row);
        }
        return;
    }
    // The prompt blocks the main layer's drop-down field and games list.
    if (!prompting_ && connections_.rect.contains(x, y)) {
        connections_.open = true;
        return;
    }
    if (!prompting_ && games_.enabled && games_.rect.contains(x, y)) {
        int32_t row = games_.rowAt(y, rowHeight);
        if (row < 0) return;
        games_.selected = row;
        // One click selects a row; a click that SDL counts as the second or later joins that row's
        // game.
        if (clicks >= 2) join(row);
        return;
    }
    for (Button* button : liveButtons())
        if (button->enabled && button->rect.contains(x, y)) button->pressed = true;
}

// A button acts when the mouse is let go over it, as it went down there.
void GameDialog::mouseUp(int32_t x, int32_t y) {
    for (Button* button : liveButtons()) {
        // Only a button pressed in mouseDown acts, and only if the pointer is still on it.
        if (!button->pressed) continue;
        button->pressed = false;
        if (button->rect.contains(x, y)) return activate(*button);
    }
}

void GameDialog::keyDown(const SDL_Keysym& key) {
    bool confirm = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
    if (message_) {
        if (confirm || key.scancode == SDL_SCANCODE_ESCAPE) message_.reset();
        return;
    }
    EditField* field = typingField();
    switch (key.scancode) {
        case SDL_SCANCODE_ESCAPE:
            // Escape undoes the innermost state: the open list first, then the prompt, and only
            // then cancels with result 0.
            if (connections_.open) connections_.open = false;
            else if (prompting_) reset();
            else end(0);
            return;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            if (prompting_) confirmAddress();
            else if (create_.enabled) create();
            return;
        case SDL_SCANCODE_BACKSPACE:
            if (field && !field->text.empty()) field->text.pop_back();
            return;
        default: break;
    }
    // Other keys go through the runtime's scan-code mapping, not SDL text input.
    int32_t character = toCharacter(scanCodeOf(key.scancode), modifierBits(key.mod));
    // Values below 32 and 127 are dropped, and so is anything past the field's limit; the rest are
    // stored as one byte each.
    if (field && character >= 32 && character != 127 && field->text.size() < field->limit)
        field->text.push_back(char(character));
}

void GameDialog::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) end(0);
            break;
        case SDL_MOUSEMOTION:
            pointerX_ = event.motion.x, pointerY_ = event.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
            pointerX_ = event.button.x, pointerY_ = event.button.y;
            if (event.button.button == SDL_BUTTON_LEFT) mouseDown(event.button.x, event.button.y, event.button.clicks);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) mouseUp(event.button.x, event.button.y);
            break;
        case SDL_MOUSEWHEEL:
            // Wheel events are routed by the last pointer position; one notch (y = 1) scrolls by
            // -3 rows.
            if (!prompting_ && !message_ && games_.rect.contains(pointerX_, pointerY_))
                games_.scroll(-event.wheel.y * kWheelRows, window_.fontHeight());
            break;
        case SDL_KEYDOWN: keyDown(event.key.keysym); break;
        default: break;
    }
}

void GameDialog::draw() {
    drawDialogFace(window_);
    for (const Label* label : {&connectionLabel_, &gamesLabel_, &nameLabel_}) drawLabel(window_, *label);
    drawDropDown(window_, connections_);
    drawListBox(window_, games_);
    drawEditField(window_, name_);
    drawButton(window_, create_);
    drawButton(window_, cancel_);
    if (prompting_) {
        drawPanel(window_, kPrompt, "Network Address");
        drawLabel(window_, promptFirstLine_);
        drawLabel(window_, promptSecondLine_);
        drawEditField(window_, address_);
        drawButton(window_, promptOk_);
        drawButton(window_, promptCancel_);
    }
    // The popup is drawn after every control so the open list overlaps them; only a message lies
    // above it.
    drawDropDownPopup(window_, connections_);
    if (message_) {
        ControlRect panel = messagePanel();
        drawPanel(window_, panel, message_->caption);
        window_.drawText(panel.x + kMessageMargin, panel.y + titleBarHeight() + kMessageMargin, message_->text,
                         0x000000);
        drawButton(window_, messageOk_);
    }
    window_.present();
}

GameDialogOutcome GameDialog::run() {
    // Capture starts before the first draw and ends at return, when its destructor restores the
    // previous filter.
    DialogEvents events(window_.window());
    reset();
    window_.raise();
    draw();
    while (!ended_) {
        if (!events.pumpHost()) break;  // the program is ending
        bool changed = false;
        SDL_Event event;
        // Draining stops once an event ends the dialog, and the events after it are left
        // unhandled.
        while (!ended_ && events.next(event)) {
            handle(event);
            changed = true;
        }
        std::vector<FoundSession> found;
        if (search_ && search_->poll(found)) {
            showGames(std::move(found));
            changed = true;
        }
        if (ended_) break;
        // The window is redrawn only after a change, then the loop waits briefly.
        if (changed) draw();
        events.idle();
    }
    // The search ends with the dialog; outcome_ is moved out along with any session.
    search_.reset();
    return std::move(outcome_);
}

}  // namespace

GameDialogOutcome runGameDialog(uint16_t sessionPort) {
    gxHost* host = currentHost();
    // The host is pumped before the dialog, and again after its window, destroyed at the inner
    // scope's end, has closed.
    if (host) host->pumpEvents();
    GameDialogOutcome outcome;
    {
        std::unique_ptr<DialogWindow> window =
            DialogWindow::open(kTitle, kClient.width, kClient.height, DialogFace::load(kFaceName, kFontHeight));
        // A failed face load lands here too, because open refuses a null face.
        if (!window) {
            showMessageBox({kTitle, "No display to show the dialog on"});
            return outcome;
        }
        outcome = GameDialog(*window, sessionPort).run();
    }
    if (host) host->pumpEvents();
    return outcome;
}

}  // namespace tarsk::multiplayer
