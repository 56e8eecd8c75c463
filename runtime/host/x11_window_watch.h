// The host window on X11: another client destroying it, and the X errors that drawing into
// it raises afterwards, are noted as the window's loss instead of ending the process.
#pragma once

struct SDL_Window;
union SDL_Event;

namespace tarsk {

// Watches `window`: its destruction arrives as a system window event, and errors about it
// are kept from the default error handler. No effect off X11.
void watchHostWindow(SDL_Window* window);
// Notes a system window event that tells the watched window was destroyed.
void noteHostWindowEvent(const SDL_Event& event);
// True once after the watched window was lost.
bool takeHostWindowLoss();
// After the window is destroyed: its errors still on their way are dropped here, before
// the system's handler comes back as the video subsystem ends.
void unwatchHostWindow();

}  // namespace tarsk
