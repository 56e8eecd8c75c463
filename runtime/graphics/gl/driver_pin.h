// Keeping the GL driver loaded once a context has loaded it.
#pragma once

namespace tarsk {

// Marks the loaded DRI driver libraries never to be unloaded, so that closing and opening
// graphics modes does not load the driver and its compiler again, and leak reports can
// still name the driver's frames at exit.
void keepGlDriverLoaded();

}  // namespace tarsk
