// SPDX-License-Identifier: MIT
#include "pack/terminal_message.h"

#include "cli/terminal_text.h"

// The buffer starts at the input's length and is then trimmed to the count that terminal_safe_text
// returns as written.
std::string terminal_safe_message(std::string_view text) {
    std::string shown(text.size(), '\0');
    shown.resize(terminal_safe_text(text.data(), text.size(), shown.data()));
    return shown;
}
