// The one instance of the video library that every player shares.
#pragma once

#include <vlc/vlc.h>

namespace kestrova {

// The instance, or nullptr before vlc_init / while vlc_init_process is still starting it.
libvlc_instance_t* videoLibrary();

}  // namespace kestrova
