// The helper library's view of what the program hands it (banks, addresses, texts)
// and of what it hands back (string results).
#pragma once

#include <string>

#include "kestrova.h"
#include "program_bank.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace kestrova {

using tarsk::libs::BankView;
using tarsk::libs::readProgramMemory;

// The result of a function returning a string: valid until the next such call on
// the same thread (the program copies it at once).
const char* stringResult(const std::string& text);

}  // namespace kestrova
