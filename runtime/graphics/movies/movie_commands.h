// The movie commands, part of the graphics module.
#pragma once

#include "runtime/host/registry.h"

namespace tarsk {

void movies_link(Registrar add);
// Closes every open movie (before a graphics mode closes).
void closeAllMovies();

}  // namespace tarsk
