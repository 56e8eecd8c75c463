/*
 * Raises runtime errors, program errors and program end as one thrown tbEx. The two error paths
 * first record a place and show the message through the current host, if any.
 */
#include "runtime/host/runtime_error.h"

#include "runtime/host/gx_host.h"
#include "runtime/host/image/source_lines.h"

namespace tarsk {

bool debugChecks = false;
bool programFailed = false;

void runtimeError(const char* message) {
    // A null message skips the place and the message box and only throws, as endProgram does.
    if (message) {
        rememberErrorPlace(currentPlace());
        if (gxHost* host = currentHost()) host->showError(message);
    }
    throw tbEx{message};
}

void programRuntimeError(const char* message) {
    // An empty place is recorded instead of currentPlace(), so the message box shows the program's
    // own text with no statement position.
    rememberErrorPlace({});
    if (gxHost* host = currentHost()) host->showError(message);
    throw tbEx{message};
}

void endProgram() { throw tbEx{nullptr}; }

}  // namespace tarsk
