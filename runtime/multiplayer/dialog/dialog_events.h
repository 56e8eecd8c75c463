// The events of a modal dialog window, taken out of the program's event stream while the
// dialog is open: the dialog's own events, every key and every mouse button are kept for
// it, mouse motion over the program's windows is dropped (they are disabled meanwhile),
// and everything else still reaches the host's pump, which keeps the program's window
// alive.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <deque>

namespace tarsk {

class DialogEvents {
public:
    explicit DialogEvents(SDL_Window* window);
    ~DialogEvents();
    DialogEvents(const DialogEvents&) = delete;
    DialogEvents& operator=(const DialogEvents&) = delete;

    // Pumps the host's messages; false once the program must end.
    bool pumpHost();
    // The dialog's next event, false when none is waiting. Mouse buttons are placed in
    // the dialog's coordinates.
    bool next(SDL_Event& event);
    // Waits a moment for more events.
    void idle();

private:
    static int filter(void* self, SDL_Event* event);

    SDL_Window* window_;
    uint32_t windowId_;
    std::deque<SDL_Event> kept_;
    SDL_EventFilter previousFilter_ = nullptr;
    void* previousData_ = nullptr;
};

}  // namespace tarsk
