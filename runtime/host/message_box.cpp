#include "runtime/host/message_box.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/bound_forks.h"
#include "runtime/host/libraries/library_pin.h"

namespace tarsk {
namespace {

bool videoAvailable() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 || startVideo(); }

bool systemMessageBox(const MessageBoxRequest& request) {
    // Always on standard error too, so that whoever started the program sees why it stopped.
    std::fprintf(stderr, "%s%s%s\n", request.title.c_str(), request.title.empty() ? "" : ": ", request.text.c_str());
    std::fflush(stderr);
    if (videoAvailable()) {
        const SDL_MessageBoxButtonData okOnly[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
        const SDL_MessageBoxButtonData okCancel[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"}};
        SDL_MessageBoxData data{};
        data.flags = request.warningIcon ? SDL_MESSAGEBOX_WARNING : 0;
        data.window = request.owner;
        data.title = request.title.empty() ? "Error" : request.title.c_str();
        data.message = request.text.c_str();
        data.numbuttons = request.okCancel ? 2 : 1;
        data.buttons = request.okCancel ? okCancel : okOnly;
        int pressed = 0, shown = -1;
        withForksBoundToThisThread([&] { shown = SDL_ShowMessageBox(&data, &pressed); });
        if (shown == 0) return pressed == 1;
    }
    return true;
}

MessageBoxHandler handler = systemMessageBox;

}  // namespace

bool displayConfigured() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return true;
    }
    return false;
}

bool startVideo() {
    if (!displayConfigured()) return false;
    std::vector<std::string> loadedBefore = loadedObjects();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // The window system's client libraries that the video driver opened stay loaded when
    // it closes them: they keep process-wide state, and leak reports name their frames.
    std::vector<std::string> opened;
    for (const std::string& name : loadedObjects())
        if (std::find(loadedBefore.begin(), loadedBefore.end(), name) == loadedBefore.end()) opened.push_back(name);
    keepLoaded(opened);
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    const char* chosen = SDL_GetCurrentVideoDriver();
    bool invisible = chosen && (std::strcmp(chosen, "offscreen") == 0 || std::strcmp(chosen, "dummy") == 0);
    if (invisible && !(requested && *requested)) {
        std::fprintf(stderr, "The display could not be reached; running without one\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

bool showMessageBox(const MessageBoxRequest& request) { return handler(request); }

void setMessageBoxHandler(MessageBoxHandler replacement) {
    handler = replacement ? replacement : systemMessageBox;
}

}  // namespace tarsk
