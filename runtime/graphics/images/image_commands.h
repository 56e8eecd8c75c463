// Registration of the image commands, part of the graphics module; one function per file.
#pragma once

#include "runtime/host/registry.h"

namespace tarsk {

void image_loading_link(Registrar add);     // image_loading.cpp
void image_lifecycle_link(Registrar add);   // image_lifecycle.cpp
void image_drawing_link(Registrar add);     // image_drawing.cpp
void image_handles_link(Registrar add);     // image_handles.cpp
void image_transforms_link(Registrar add);  // image_transforms.cpp
void image_collisions_link(Registrar add);  // image_collisions.cpp

}  // namespace tarsk
