// String results handed back to the program.
#include "program_memory.h"

namespace kestrova {

const char* stringResult(const std::string& text) {
    thread_local std::string result;
    result = text;
    return result.c_str();
}

}  // namespace kestrova
