// Results the stand-ins write into the program's banks, checked against the bank's size.
#include "program_bank.h"
#include "win32_export.h"

namespace tarsk::win32 {

bool textToBank(int32_t bank, const std::string& text) {
    libs::BankView view(bank);
    if (!view.holds(0, int64_t(text.size()) + 1)) return false;
    std::memcpy(view.data(), text.c_str(), text.size() + 1);
    return true;
}

bool intToBank(int32_t bank, int32_t value) {
    libs::BankView view(bank);
    if (!view.holds(0, sizeof value)) return false;
    view.writeInt(0, value);
    return true;
}

}  // namespace tarsk::win32
