// Shader programs from GLSL sources, on the current GL context.
#pragma once

#include <string>

#include "runtime/graphics/gl/gl_api.h"

namespace tarsk {

// The linked program of the two stages, or 0 when either stage does not compile or the
// program does not link (nothing is left behind then; log, if given, takes the GL's
// messages of the stage or link that failed).
GLuint linkShaderProgram(const char* vertexSource, const char* fragmentSource, std::string* log = nullptr);

}  // namespace tarsk
