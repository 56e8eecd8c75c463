/*
 * Compiles GLSL vertex and fragment sources and links them into one program on the current
 * context. compileStage builds a single stage and deletes it when it fails to compile.
 * linkShaderProgram always compiles both stages and links only when both succeed. It then deletes
 * the shader objects in every case, so that at most the program remains.
 */
#include "runtime/graphics/gl/gl_program.h"

#include <algorithm>
#include <vector>

namespace tarsk {
namespace {

// The info log of a shader or program, after what it is.
void appendLog(std::string* log, const char* what, GLuint object, bool program) {
    if (!log) return;
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so that text.data() is still an empty string when the driver reports a
    // log length of 0.
    std::vector<char> text(size_t(std::max(length, 1)), '\0');
    program ? glGetProgramInfoLog(object, GLsizei(text.size()), nullptr, text.data())
            : glGetShaderInfoLog(object, GLsizei(text.size()), nullptr, text.data());
    *log += std::string(what) + ": " + text.data();
}

GLuint compileStage(GLenum kind, const char* source, std::string* log) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        appendLog(log, kind == GL_VERTEX_SHADER ? "vertex shader" : "fragment shader", shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLuint linkShaderProgram(const char* vertexSource, const char* fragmentSource, std::string* log) {
    // Both stages are compiled even when the first one fails, so the log can hold the messages of
    // both.
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, log), fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource, log);
    GLuint program = 0;
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            appendLog(log, "link", program, true);
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Attached shaders live on until their program is deleted, so deleting them here leaves only
    // the program to own.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return program;
}

}  // namespace tarsk
